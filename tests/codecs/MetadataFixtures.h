// Files with metadata written by the metadata library, for the codec tests.
#pragma once

#include "CodecFixtures.h"

#include <exiv2/exiv2.hpp>

namespace fixtures {

// `file` with metadata added by the metadata library.
inline Bytes WithMetadata(const Bytes& file, const Exiv2::ExifData& exif,
                          const Exiv2::IptcData& iptc, const Exiv2::XmpData& xmp) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    image->readMetadata();
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->setXmpData(xmp);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Bytes out(size_t(io.size()));
    io.read(out.data(), long(out.size()));
    io.close();
    return out;
}

} // namespace fixtures
