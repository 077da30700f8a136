// Photo metadata through Exiv2: EXIF, IPTC and XMP read from an opened photo
// and written into a saved copy, which describes the saved pixels (upright,
// their own size, this program as the software) and carries no thumbnail of
// the original.
#include "CodecInternal.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace codec {
namespace {

// Each public function here calls this before using Exiv2. The XMP toolkit's setup is not
// thread-safe, so call_once makes concurrent first callers wait for it. BMFF reading is off until
// enabled.
void StartExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

// Tags of the main directory that describe how the original file stored its
// pixels, not the photo: they would be false in any other file.
bool IsLayoutTag(uint16_t tag) {
    // Judges the bare number only. The same number can mean something else in another directory,
    // so the caller checks the group first.
    switch (tag) {
    case 0x00FE: // NewSubfileType
    case 0x00FF: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0107: // Thresholding
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011C: // PlanarConfiguration
    case 0x013D: // Predictor
    case 0x0140: // ColorMap
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014A: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x015B: // JPEGTables
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x02BC: // XMLPacket (the XMP is carried on its own)
    case 0x83BB: // IPTCNAA (likewise)
    case 0x8649: // ImageResources
    case 0x8773: // InterColorProfile (the saved file has its own)
        return true;
    default:
        return false;
    }
}

void DropLayout(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        // "Image" is the main directory, where only the layout tags go; the thumbnail and SubImage
        // directories go whole. The rfind at position 0 is a prefix test, so it catches SubImage1,
        // SubImage2 and so on.
        const bool drop = (group == "Image" && IsLayoutTag(it->tag())) || group == "Thumbnail" ||
                          group.rfind("SubImage", 0) == 0;
        // erase invalidates the iterator and returns the next one, so the loop header must not
        // advance it as well.
        it = drop ? exif.erase(it) : std::next(it);
    }
}

// Coordinates can be stored twice, in the EXIF GPS directory and as XMP properties such as
// exif:GPSLatitude, so both are cleared. GPSTag is the main directory's pointer to the GPS
// directory and goes with it.
void DropLocation(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    for (auto it = exif.begin(); it != exif.end();)
        it = (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it)
                                                                                : std::next(it);
    for (auto it = xmp.begin(); it != xmp.end();)
        it = (it->groupName() == "exif" && it->tagName().rfind("GPS", 0) == 0) ? xmp.erase(it)
                                                                               : std::next(it);
}

} // namespace

// Returns true only if some metadata was found. On false, a problem text is set only when Exiv2
// threw; a photo that simply carries no metadata leaves it untouched. No std::exception escapes,
// so bad metadata need not stop the photo from opening.
bool ReadMetadata(const uint8_t* data, size_t size, PhotoMetadata* out, std::string* problem) {
    StartExiv2();
    *out = PhotoMetadata{};
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
            return false;
        // open only recognises the file type; the EXIF, IPTC and XMP accessors have nothing to
        // give until this has run.
        image->readMetadata();
        // A copy, so dropping entries leaves the image's own data alone.
        Exiv2::ExifData exif = image->exifData();
        DropLayout(exif);
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            // One JPEG segment holds at most 64 KB; a maker note that does not
            // fit is the part to give up.
            if (blob.size() > 60000) {
                // The note exists both as the raw MakerNote entry and as decoded entries in maker
                // groups, so both are removed before encoding again.
                for (auto it = exif.begin(); it != exif.end();)
                    it = (it->key() == "Exif.Photo.MakerNote" ||
                          Exiv2::ExifTags::isMakerGroup(it->groupName()))
                             ? exif.erase(it)
                             : std::next(it);
                blob.clear();
                Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            }
            // If it is still too large, EXIF is left empty while IPTC and XMP are carried on.
            if (blob.size() <= 60000)
                out->exif.assign(blob.begin(), blob.end());
        }
        if (!image->iptcData().empty()) {
            Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
            out->iptc.assign(iptc.pData_, iptc.pData_ + iptc.size_);
        }
        out->xmp = image->xmpPacket();
    } catch (const std::exception& e) {
        *out = PhotoMetadata{};
        if (problem)
            *problem = std::string("metadata ignored (") + e.what() + ")";
        return false;
    }
    return !out->empty();
}

// Counterpart of ReadMetadata for blocks already taken out of their container, with the same
// return rule. It fills no IPTC.
bool MetadataFromBlocks(const std::vector<uint8_t>& exifBlock, const std::string& xmp,
                        PhotoMetadata* out, std::string* problem) {
    StartExiv2();
    *out = PhotoMetadata{};
    try {
        if (!exifBlock.empty()) {
            Exiv2::ExifData exif;
            // The block must begin at the TIFF header, which tells the decoder the byte order.
            Exiv2::ExifParser::decode(exif, exifBlock.data(), uint32_t(exifBlock.size()));
            DropLayout(exif);
            if (!exif.empty()) {
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
                // There is no second attempt without the maker note here: a block over the limit
                // leaves out->exif empty.
                if (blob.size() <= 60000)
                    out->exif.assign(blob.begin(), blob.end());
            }
        }
        Exiv2::XmpData parsed;
        // The parse only tests the packet; the original text is what is kept. A packet that does
        // not parse is dropped without a problem text.
        if (!xmp.empty() && Exiv2::XmpParser::decode(parsed, xmp) == 0)
            out->xmp = xmp;
    } catch (const std::exception& e) {
        *out = PhotoMetadata{};
        if (problem)
            *problem = std::string("metadata ignored (") + e.what() + ")";
        return false;
    }
    return !out->empty();
}

namespace {

// The photo's metadata as the saved file describes it.
void AdjustedMetadata(const WriteMetadataOptions& options, Exiv2::ExifData& exif,
                      Exiv2::IptcData& iptc, Exiv2::XmpData& xmp) {
    // The caller passes three empty containers. Without metadata they stay empty, so not even the
    // size or software is written.
    const PhotoMetadata* m = options.metadata;
    if (!m || m->empty())
        return;
    if (!m->exif.empty())
        Exiv2::ExifParser::decode(exif, m->exif.data(), uint32_t(m->exif.size()));
    if (!m->iptc.empty())
        Exiv2::IptcParser::decode(iptc, m->iptc.data(), uint32_t(m->iptc.size()));
    if (!m->xmp.empty())
        Exiv2::XmpParser::decode(xmp, m->xmp);
    // Repeated here so that the result does not depend on where the blocks came from.
    DropLayout(exif);
    Exiv2::ExifThumb(exif).erase();
    if (options.stripLocation)
        DropLocation(exif, xmp);
    // The saved picture is upright, of its own size, made here.
    exif["Exif.Image.Orientation"] = uint16_t(1);
    // operator[] adds a missing key, so EXIF always gets these entries. The casts choose the
    // stored type: uint32_t a LONG, uint16_t a SHORT.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(options.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(options.height);
    exif["Exif.Image.Software"] = options.software;
    for (const char* key : {"Xmp.tiff.Orientation"})
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = "1";
    // The XMP values are corrected only where present, since xmp[key] would add them. A stale size
    // or orientation left there would contradict the EXIF values set above.
    for (const char* key : {"Xmp.tiff.ImageWidth", "Xmp.exif.PixelXDimension"})
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(options.width);
    for (const char* key : {"Xmp.tiff.ImageLength", "Xmp.exif.PixelYDimension"})
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(options.height);
}

} // namespace

bool PrepareMetadata(const WriteMetadataOptions& options, FileExtras* out, std::string* problem) {
    StartExiv2();
    // Set before the try, so the profile is passed on even when the metadata fails and false is
    // returned.
    out->icc = options.icc;
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        AdjustedMetadata(options, exif, iptc, xmp);
        // out is not reset here: an empty group leaves its field as the caller passed it.
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            out->exif.assign(blob.begin(), blob.end());
        }
        if (!iptc.empty()) {
            Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
            out->iptc.assign(buf.pData_, buf.pData_ + buf.size_);
        }
        // A failed XMP encoding costs only the XMP; the function still succeeds with the other
        // blocks.
        if (!xmp.empty() && Exiv2::XmpParser::encode(out->xmp, xmp) != 0)
            out->xmp.clear();
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return false;
    }
    return true;
}

// Edits a complete encoded file held in memory. The vector is replaced only by the swap at the
// end, so after a failure the caller still has the file it passed in.
bool WriteMetadata(std::vector<uint8_t>& file, const WriteMetadataOptions& options,
                   std::string* problem) {
    StartExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get())
            return false;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        AdjustedMetadata(options, exif, iptc, xmp);
        // Each call replaces its whole group, so an empty container clears it.
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->setXmpData(xmp);
        if (options.icc && !options.icc->empty()) {
            Exiv2::DataBuf icc(options.icc->data(), long(options.icc->size()));
            // The true asks Exiv2 to check the profile; a rejected one throws and ends in the
            // catch below.
            image->setIccProfile(icc, true);
        }
        image->writeMetadata();
        // The rewritten file lies in the image's own io object, which has to be opened before it
        // can be read.
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            throw std::runtime_error("the updated file cannot be read back");
        const long size = io.size();
        // A negative size would become a huge size_t, so it is raised to 0 here and the next test
        // throws.
        std::vector<uint8_t> updated(size_t(std::max(0L, size)));
        if (size <= 0 || io.read(updated.data(), size) != size)
            throw std::runtime_error("the updated file cannot be read back");
        io.close();
        file.swap(updated);
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return false;
    }
    return true;
}

} // namespace codec
