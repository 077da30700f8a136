// Photo metadata through Exiv2: EXIF, IPTC and XMP read from an opened photo
// and written into a saved copy, which describes the saved pixels (upright,
// their own size, this program as the software) and carries no thumbnail of
// the original.
#include "CodecInternal.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace codec {
namespace {

// This program's own XMP namespace, which holds what a batch needs to know
// about the files it wrote.
constexpr const char* kRenderNamespace = "urn:x-kestrova:render:1.0/";
constexpr const char* kRenderPrefix = "kestrovaRender";
constexpr const char* kRenderSettingsKey = "Xmp.kestrovaRender.settings";
// The look a saved picture was made with, one simple text property each.
constexpr const char* kLookNamespace = "urn:x-kestrova:look:1.0/";
constexpr const char* kLookPrefix = "kestrovaLook";

// Exiv2's XMP toolkit keeps tables of its own (the registered namespaces
// among them) that are not safe to use from several threads at once, and
// photos are saved on several threads: every use of the library here holds
// this lock, which the toolkit also takes for its own registrations. Without
// it a packet written meanwhile could come out empty. The metadata work is
// small beside the pictures' coding.
std::recursive_mutex& Exiv2Lock() {
    static std::recursive_mutex lock;
    return lock;
}

void LockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Readies the library once; the answer holds Exiv2Lock() until it is let go.
[[nodiscard]] std::unique_lock<std::recursive_mutex> StartExiv2() {
    std::unique_lock<std::recursive_mutex> hold(Exiv2Lock());
    static bool started = false;
    if (!started) {
        started = true;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmp, &Exiv2Lock());
        Exiv2::enableBMFF(true);
        Exiv2::XmpProperties::registerNs(kRenderNamespace, kRenderPrefix);
        Exiv2::XmpProperties::registerNs(kLookNamespace, kLookPrefix);
    }
    return hold;
}

// Tags of the main directory that describe how the original file stored its
// pixels, not the photo: they would be false in any other file.
bool IsLayoutTag(uint16_t tag) {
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
        const bool drop = (group == "Image" && IsLayoutTag(it->tag())) || group == "Thumbnail" ||
                          group.rfind("SubImage", 0) == 0;
        it = drop ? exif.erase(it) : std::next(it);
    }
}

// Every field that says where the photo was taken: EXIF's GPS directory,
// XMP's GPS fields and place names, and IPTC's place datasets (city 2:90,
// sublocation 2:92, province or state 2:95, country code 2:100 and name
// 2:101).
bool IsLocationXmp(const Exiv2::Xmpdatum& d) {
    const std::string group = d.groupName(), name = d.tagName();
    if (group == "exif")
        return name.rfind("GPS", 0) == 0;
    if (group == "photoshop")
        return name == "City" || name == "State" || name == "Country";
    if (group == "Iptc4xmpCore")
        return name == "Location" || name == "CountryCode";
    if (group == "Iptc4xmpExt")
        return name.rfind("LocationCreated", 0) == 0 || name.rfind("LocationShown", 0) == 0;
    return false;
}

void DropLocation(Exiv2::ExifData& exif, Exiv2::IptcData& iptc, Exiv2::XmpData& xmp) {
    for (auto it = exif.begin(); it != exif.end();)
        it = (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it)
                                                                                : std::next(it);
    for (auto it = xmp.begin(); it != xmp.end();)
        it = IsLocationXmp(*it) ? xmp.erase(it) : std::next(it);
    for (auto it = iptc.begin(); it != iptc.end();) {
        const uint16_t set = it->tag();
        const bool place = it->record() == Exiv2::IptcDataSets::application2 &&
                           (set == 90 || set == 92 || set == 95 || set == 100 || set == 101);
        it = place ? iptc.erase(it) : std::next(it);
    }
}

uint16_t Big16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The print resolution a JPEG's JFIF header or a PNG's pHYs chunk records
// (a density without a unit records only the pixels' shape: none).
void ContainerResolution(const uint8_t* data, size_t size, PhotoMetadata* out) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) {
        size_t at = 2;
        while (at + 4 <= size && data[at] == 0xFF) {
            const uint8_t marker = data[at + 1];
            const size_t length = Big16(data + at + 2);
            if (marker == 0xDA || length < 2 || at + 2 + length > size)
                return;
            const uint8_t* p = data + at + 4;
            if (marker == 0xE0 && length >= 16 && std::memcmp(p, "JFIF\0", 5) == 0) {
                const int unit = p[7];
                const int x = Big16(p + 8), y = Big16(p + 10);
                if ((unit == 1 || unit == 2) && x > 0 && y > 0) {
                    out->xResolution = x;
                    out->yResolution = y;
                    out->resolutionUnit = unit == 1 ? 2 : 3;
                }
                return;
            }
            at += 2 + length;
        }
    } else if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        for (size_t at = 8; at + 12 <= size;) {
            const uint32_t length = Big32(data + at);
            const uint8_t* type = data + at + 4;
            if (std::memcmp(type, "IDAT", 4) == 0 || length > size - at - 12)
                return;
            if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
                const uint32_t x = Big32(type + 4), y = Big32(type + 8);
                if (type[12] == 1 && x > 0 && y > 0) {
                    // Pixels per metre, given as the inch figure it was made
                    // from where it rounds to one (11811 is 300 per inch).
                    auto perInch = [](uint32_t v) {
                        const double inch = v * 0.0254;
                        return std::abs(inch - std::round(inch)) < 0.05 ? std::round(inch) : inch;
                    };
                    out->xResolution = perInch(x);
                    out->yResolution = perInch(y);
                    out->resolutionUnit = 2;
                }
                return;
            }
            at += 12 + size_t(length);
        }
    }
}

} // namespace

namespace {

// What Exiv2 reads of a file; throws what Exiv2 throws.
void ReadWithExiv2(const uint8_t* data, size_t size, PhotoMetadata* out) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
    if (!image.get())
        return;
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    DropLayout(exif);
    if (!exif.empty()) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        // One JPEG segment holds at most 64 KB; a maker note that does not
        // fit is the part to give up.
        if (blob.size() > 60000) {
            for (auto it = exif.begin(); it != exif.end();)
                it = (it->key() == "Exif.Photo.MakerNote" ||
                      Exiv2::ExifTags::isMakerGroup(it->groupName()))
                         ? exif.erase(it)
                         : std::next(it);
            blob.clear();
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        }
        if (blob.size() <= 60000)
            out->exif.assign(blob.begin(), blob.end());
    }
    if (!image->iptcData().empty()) {
        Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
        out->iptc.assign(iptc.pData_, iptc.pData_ + iptc.size_);
    }
    out->xmp = image->xmpPacket();
}

// A JPEG's bytes without its ICC profile segments (APP2 "ICC_PROFILE"), or
// empty when it is no JPEG or has none. Exiv2 gives up on the whole file when
// a profile's segments do not add up to the profile they announce.
std::vector<uint8_t> WithoutIccSegments(const uint8_t* d, size_t n) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    std::vector<uint8_t> out(d, d + 2);
    size_t at = 2;
    bool removed = false;
    while (n - at >= 4 && d[at] == 0xFF) {
        const uint8_t marker = d[at + 1];
        if (marker == 0xDA || marker == 0xD9) // the picture data: the rest as it is
            break;
        const size_t length = size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2 || length > n - at - 2)
            break;
        const bool icc =
            marker == 0xE2 && length >= 2 + 12 && std::memcmp(d + at + 4, "ICC_PROFILE\0", 12) == 0;
        if (icc)
            removed = true;
        else
            out.insert(out.end(), d + at, d + at + 2 + length);
        at += 2 + length;
    }
    if (!removed)
        return {};
    out.insert(out.end(), d + at, d + n);
    return out;
}

} // namespace

bool ReadMetadata(const uint8_t* data, size_t size, PhotoMetadata* out, std::string* problem) {
    const auto exiv2 = StartExiv2();
    *out = PhotoMetadata{};
    try {
        ReadWithExiv2(data, size, out);
    } catch (const std::exception& e) {
        *out = PhotoMetadata{};
        std::string why = std::string("metadata ignored (") + e.what() + ")";
        // A damaged colour profile costs only the profile: the EXIF and XMP
        // are read again without its segments.
        const std::vector<uint8_t> withoutIcc = WithoutIccSegments(data, size);
        if (!withoutIcc.empty()) {
            try {
                ReadWithExiv2(withoutIcc.data(), withoutIcc.size(), out);
                why = std::string("colour profile segments ignored by the metadata reader (") +
                      e.what() + ")";
            } catch (const std::exception&) {
                *out = PhotoMetadata{};
            }
        }
        if (problem)
            *problem = why;
    }
    ContainerResolution(data, size, out);
    out->upright = GetImageLoadOptions().applyOrientation;
    return !out->empty();
}

bool MetadataFromBlocks(const std::vector<uint8_t>& exifBlock, const std::string& xmp,
                        PhotoMetadata* out, std::string* problem) {
    const auto exiv2 = StartExiv2();
    *out = PhotoMetadata{};
    try {
        if (!exifBlock.empty()) {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, exifBlock.data(), uint32_t(exifBlock.size()));
            DropLayout(exif);
            if (!exif.empty()) {
                Exiv2::Blob blob;
                Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
                if (blob.size() <= 60000)
                    out->exif.assign(blob.begin(), blob.end());
            }
        }
        Exiv2::XmpData parsed;
        if (!xmp.empty() && Exiv2::XmpParser::decode(parsed, xmp) == 0)
            out->xmp = xmp;
        out->upright = GetImageLoadOptions().applyOrientation;
    } catch (const std::exception& e) {
        *out = PhotoMetadata{};
        if (problem)
            *problem = std::string("metadata ignored (") + e.what() + ")";
        return false;
    }
    return !out->empty();
}

namespace {

// A resolution as an EXIF rational: whole numbers exactly, others to a
// ten-thousandth.
Exiv2::URational ResolutionRational(double v) {
    if (v == std::round(v) && v < 4e9)
        return {uint32_t(v), 1};
    return {uint32_t(std::lround(std::min(v, 4e5) * 10000)), 10000};
}

// The print resolution the saved file records: EXIF's when it gives one in
// inches or centimetres, else the photo file's own header's.
void ChooseResolution(const Exiv2::ExifData& exif, const PhotoMetadata& m, FileExtras* out) {
    const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (x != exif.end() && x->count() > 0 && x->toFloat() > 0) {
        const long u = unit != exif.end() && unit->count() > 0 ? unit->toLong() : 2;
        if (u != 2 && u != 3)
            return; // the shape of the pixels, not a print size
        out->xResolution = x->toFloat();
        out->yResolution = y != exif.end() && y->count() > 0 && y->toFloat() > 0
                               ? double(y->toFloat())
                               : out->xResolution;
        out->resolutionUnit = int(u);
    } else if (m.xResolution > 0 && m.yResolution > 0 &&
               (m.resolutionUnit == 2 || m.resolutionUnit == 3)) {
        out->xResolution = m.xResolution;
        out->yResolution = m.yResolution;
        out->resolutionUnit = m.resolutionUnit;
    }
}

void AdjustedPhotoMetadata(const WriteMetadataOptions& options, Exiv2::ExifData& exif,
                           Exiv2::IptcData& iptc, Exiv2::XmpData& xmp, FileExtras* file);

// This program's own properties: the render digest and the look record.
bool IsOwnXmp(const Exiv2::Xmpdatum& d) {
    const std::string group = d.groupName();
    return group == kRenderPrefix || group == kLookPrefix;
}

// A name the look record's properties may have: a letter, then letters and
// digits (a plain XML name, the same in every packet).
bool IsPropertyName(const std::string& name) {
    if (name.empty() || name.size() > 64 || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The photo's metadata as the saved file describes it, the print resolution
// its format's own fields record, and this program's render digest.
void AdjustedMetadata(const WriteMetadataOptions& options, Exiv2::ExifData& exif,
                      Exiv2::IptcData& iptc, Exiv2::XmpData& xmp, FileExtras* file) {
    const PhotoMetadata* m = options.metadata;
    if (m && !m->empty())
        AdjustedPhotoMetadata(options, exif, iptc, xmp, file);
    // A digest or a look carried over from the photo (itself a render)
    // describes another file.
    for (auto it = xmp.begin(); it != xmp.end();)
        it = IsOwnXmp(*it) ? xmp.erase(it) : std::next(it);
    if (!options.renderSettings.empty())
        xmp[kRenderSettingsKey] = options.renderSettings;
    if (options.lookRecord)
        for (const auto& [name, value] : *options.lookRecord)
            if (IsPropertyName(name))
                xmp[std::string("Xmp.") + kLookPrefix + "." + name] = value;
}

void AdjustedPhotoMetadata(const WriteMetadataOptions& options, Exiv2::ExifData& exif,
                           Exiv2::IptcData& iptc, Exiv2::XmpData& xmp, FileExtras* file) {
    const PhotoMetadata* m = options.metadata;
    if (!m->exif.empty())
        Exiv2::ExifParser::decode(exif, m->exif.data(), uint32_t(m->exif.size()));
    if (!m->iptc.empty())
        Exiv2::IptcParser::decode(iptc, m->iptc.data(), uint32_t(m->iptc.size()));
    if (!m->xmp.empty())
        Exiv2::XmpParser::decode(xmp, m->xmp);
    DropLayout(exif);
    Exiv2::ExifThumb(exif).erase();
    if (options.stripLocation)
        DropLocation(exif, iptc, xmp);
    // How the chroma samples sit describes a JPEG's own data; other formats
    // store RGB.
    if (options.format != ImageFormatId::JPEG) {
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.YCbCrPositioning"));
        if (it != exif.end())
            exif.erase(it);
    }
    // The saved picture is upright (unless it was kept as stored, when the
    // photo's own orientation still describes it), of its own size, in sRGB,
    // made here.
    if (m->upright) {
        exif["Exif.Image.Orientation"] = uint16_t(1);
        for (const char* key : {"Xmp.tiff.Orientation"})
            if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
                xmp[key] = "1";
    }
    exif["Exif.Photo.PixelXDimension"] = uint32_t(options.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(options.height);
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex")) != exif.end())
        exif["Exif.Iop.InteroperabilityIndex"] = "R98";
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.ColorSpace")) != xmp.end())
        xmp["Xmp.exif.ColorSpace"] = "1";
    // The name of the photo's own profile, which the saved file does not carry.
    auto profileName = xmp.findKey(Exiv2::XmpKey("Xmp.photoshop.ICCProfile"));
    if (profileName != xmp.end())
        xmp.erase(profileName);
    exif["Exif.Image.Software"] = options.software;
    for (const char* key : {"Xmp.tiff.ImageWidth", "Xmp.exif.PixelXDimension"})
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(options.width);
    for (const char* key : {"Xmp.tiff.ImageLength", "Xmp.exif.PixelYDimension"})
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(options.height);
    ChooseResolution(exif, *m, file);
    if (file->resolutionUnit) {
        exif["Exif.Image.XResolution"] = ResolutionRational(file->xResolution);
        exif["Exif.Image.YResolution"] = ResolutionRational(file->yResolution);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(file->resolutionUnit);
    }
}

} // namespace

bool PrepareMetadata(const WriteMetadataOptions& options, FileExtras* out, std::string* problem) {
    const auto exiv2 = StartExiv2();
    out->icc = options.icc;
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        AdjustedMetadata(options, exif, iptc, xmp, out);
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            out->exif.assign(blob.begin(), blob.end());
        }
        if (!iptc.empty()) {
            Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
            out->iptc.assign(buf.pData_, buf.pData_ + buf.size_);
        }
        if (!xmp.empty() && Exiv2::XmpParser::encode(out->xmp, xmp) != 0)
            out->xmp.clear();
        // A JPEG holds one XMP segment: a photo's packet too large for it is
        // left out, but this program's own properties are still written.
        if (options.format == ImageFormatId::JPEG && out->xmp.size() > kMaxJpegXmp) {
            out->xmpLeftOut = out->xmp.size();
            Exiv2::XmpData own;
            for (const Exiv2::Xmpdatum& d : xmp)
                if (IsOwnXmp(d))
                    own.add(d);
            out->xmp.clear();
            if (!own.empty() &&
                (Exiv2::XmpParser::encode(out->xmp, own) != 0 || out->xmp.size() > kMaxJpegXmp))
                out->xmp.clear();
        }
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return false;
    }
    return true;
}

bool WriteMetadata(std::vector<uint8_t>& file, const WriteMetadataOptions& options,
                   std::string* problem) {
    const auto exiv2 = StartExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get())
            return false;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        FileExtras resolution;
        AdjustedMetadata(options, exif, iptc, xmp, &resolution);
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->setXmpData(xmp);
        if (options.icc && !options.icc->empty()) {
            Exiv2::DataBuf icc(options.icc->data(), long(options.icc->size()));
            image->setIccProfile(icc, true);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            throw std::runtime_error("the updated file cannot be read back");
        const long size = io.size();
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

std::string RenderSettingsOf(const std::string& xmpPacket) {
    if (xmpPacket.empty())
        return {};
    const auto exiv2 = StartExiv2();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, xmpPacket) != 0)
            return {};
        const auto it = xmp.findKey(Exiv2::XmpKey(kRenderSettingsKey));
        return it == xmp.end() ? std::string() : it->toString();
    } catch (const std::exception&) {
        return {};
    }
}

std::map<std::string, std::string> LookRecordOf(const std::string& xmpPacket) {
    std::map<std::string, std::string> record;
    if (xmpPacket.empty())
        return record;
    const auto exiv2 = StartExiv2();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, xmpPacket) != 0)
            return record;
        for (const Exiv2::Xmpdatum& d : xmp)
            if (d.groupName() == kLookPrefix)
                record[d.tagName()] = d.toString();
    } catch (const std::exception&) {
        record.clear();
    }
    return record;
}

} // namespace codec

std::string RenderSettingsOf(const PhotoMetadata& metadata) {
    return codec::RenderSettingsOf(metadata.xmp);
}

std::map<std::string, std::string> LookRecordOf(const PhotoMetadata& metadata) {
    return codec::LookRecordOf(metadata.xmp);
}
