// Colour profiles that do not fit the photo they came with, damaged profile
// segments, and metadata a JPEG cannot hold: each is left out with a warning
// that names the file, and the rest of the photo is kept.
// Before the fixtures: the quantiser's headers, which they include, declare
// an enumerator that hides the name of the codecs' error type.
#include "CodecInternal.h"

#include "CodecFixtures.h"

#include <lcms2.h>

using namespace fixtures;

namespace {

Bytes SaveProfile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    Bytes out;
    if (p && cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        out.resize(size);
        cmsSaveProfileToMem(p, out.data(), &size);
    }
    if (p)
        cmsCloseProfile(p);
    return out;
}

Bytes GreyProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    Bytes out = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    return out;
}

Bytes WideRgbProfile() {
    const double primaries[6] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const double white[2] = {0.3127, 0.329};
    const std::vector<uint8_t> p = codec::MakeRgbProfile(primaries, white, false);
    return Bytes(p.begin(), p.end());
}

// An RGB matrix profile whose three colourants are zero.
Bytes ZeroColourantProfile() {
    cmsHPROFILE p = cmsOpenProfileFromMem(codec::SrgbProfile().data(),
                                          cmsUInt32Number(codec::SrgbProfile().size()));
    const cmsCIEXYZ zero{0, 0, 0};
    for (cmsTagSignature tag :
         {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
        cmsWriteTag(p, tag, &zero);
    return SaveProfile(p);
}

Bytes Photo(int components, const Bytes& icc, const Bytes& app1 = {}) {
    JpegLayout s;
    s.width = 40;
    s.height = 30;
    s.components = components;
    if (components == 4)
        s.inSpace = s.fileSpace = JCS_CMYK;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < components; ++c)
                s.data.push_back(Sample(x, y, c));
    s.icc = icc;
    s.app1 = app1;
    return MakeJpeg(s);
}

TEST(ProfileWarnings, AProfileThatDoesNotFitThePhotoIsIgnoredWithAWarning) {
    Bytes unknownSpace(codec::SrgbProfile().begin(), codec::SrgbProfile().end());
    for (int i = 16; i < 20; ++i)
        unknownSpace.at(size_t(i)) = 0xFF; // no colour space has this signature
    struct Case {
        const char* name;
        int components;
        Bytes icc;
        const char* warning;
    };
    const Case cases[] = {
        {"unknown-space.jpg", 3, unknownSpace, "colour profile ignored (it cannot be read)"},
        {"grey-on-rgb.jpg", 3, GreyProfile(),
         "colour profile ignored (a grey profile on an RGB photo)"},
        {"rgb-on-cmyk.jpg", 4, WideRgbProfile(),
         "colour profile ignored (an RGB profile on a CMYK photo)"},
        {"zero-colourants.jpg", 3, ZeroColourantProfile(),
         "colour profile ignored (its colourants are zero)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.icc.size(), 132u);
        const Bytes untagged = Photo(c.components, {});
        const Bytes tagged = Photo(c.components, c.icc);
        ImageStatus status;
        auto plain = DecodeImageBytes(untagged.data(), untagged.size(), c.name);
        auto img = DecodeImageBytes(tagged.data(), tagged.size(), c.name, &status);
        ASSERT_TRUE(plain && img) << status.message;
        EXPECT_EQ(status.warnings,
                  std::vector<std::string>{std::string(c.name) + ": " + c.warning});
        EXPECT_EQ(std::memcmp(img->pixels, plain->pixels, size_t(img->pixelCount()) * 4), 0)
            << "the pixels were converted";
    }
    // A grey profile on a grey photo still converts.
    JpegLayout grey;
    grey.width = 16;
    grey.height = 8;
    grey.components = 1;
    grey.inSpace = grey.fileSpace = JCS_GRAYSCALE;
    grey.data.assign(16 * 8, 100);
    grey.icc = GreyProfile();
    const Bytes file = MakeJpeg(grey);
    ImageStatus status;
    auto img = DecodeImageBytes(file.data(), file.size(), "grey.jpg", &status);
    ASSERT_TRUE(img);
    EXPECT_TRUE(status.warnings.empty());
    EXPECT_NE(img->pixels[0].red, 100); // gamma 1.8 to sRGB moves the level
}

// Exiv2 gives up on the whole file when a profile's segments do not add up
// to the profile they announce; the EXIF and XMP are read without them.
TEST(ProfileWarnings, ADamagedProfileSegmentKeepsTheExifAndXmp) {
    Bytes icc(codec::SrgbProfile().begin(), codec::SrgbProfile().end());
    icc[2] ^= 0x10; // its declared size no longer matches its bytes
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2,   0,   6,   0,
                        0,   0,   26, 0, 0, 0, 0, 0, 0, 0, 'M',  'a',  'k', 'e', 'r', 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    Bytes file = Photo(3, icc, app1);
    // An XMP segment after the start of image.
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>image/jpeg"
        "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    const std::string ns = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    Bytes segment = {0xFF, 0xE1, uint8_t((ns.size() + xmp.size() + 2) >> 8),
                     uint8_t(ns.size() + xmp.size() + 2)};
    segment.insert(segment.end(), ns.begin(), ns.end());
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    file.insert(file.begin() + 2, segment.begin(), segment.end());

    ImageStatus status;
    PhotoMetadata metadata;
    auto img = DecodeImageBytes(file.data(), file.size(), "damaged-icc.jpg", &status, &metadata);
    ASSERT_TRUE(img) << status.message;
    EXPECT_FALSE(metadata.exif.empty());
    EXPECT_NE(metadata.xmp.find("image/jpeg"), std::string::npos) << metadata.xmp;
    ASSERT_FALSE(status.warnings.empty());
    EXPECT_NE(status.warnings.back().find("damaged-icc.jpg: colour profile segments ignored"),
              std::string::npos)
        << status.warnings.back();
}

class XmpLeftOut : public ScratchTest {};

// One APP1 segment holds the whole XMP packet or none of it: a JPEG saved
// without it says so; PNG and TIFF keep it.
TEST_F(XmpLeftOut, AJpegSavedWithoutItsXmpSaysSo) {
    SxImageRgbaBytes picture(16, 8);
    picture.Fill(SxRgbaBytes{255, 10, 20, 30});
    auto packet = [](size_t text) {
        return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
               "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
               "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:source>" +
               std::string(text, 'x') +
               "</dc:source></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    };
    for (auto [text, leftOut] : {std::pair{size_t(1000), false}, std::pair{size_t(70000), true}}) {
        SCOPED_TRACE(text);
        PhotoMetadata metadata;
        metadata.xmp = packet(text);
        PhotoSaveOptions options;
        options.metadata = &metadata;
        for (const char* name : {"out.jpg", "out.png"}) {
            SCOPED_TRACE(name);
            ImageStatus status;
            ASSERT_TRUE(SaveOSImage(&picture, Path(name), &status, options)) << status.message;
            PhotoMetadata back;
            ASSERT_TRUE(DecodeImageFile(Path(name), nullptr, &back));
            const bool jpeg = std::string(name) == "out.jpg";
            EXPECT_EQ(back.xmp.find("dc:source") != std::string::npos, !(jpeg && leftOut));
            if (jpeg && leftOut) {
                ASSERT_EQ(status.warnings.size(), 1u);
                EXPECT_EQ(
                    status.warnings[0].rfind(Path(name) + ": its XMP metadata was left out (", 0),
                    0u)
                    << status.warnings[0];
            } else {
                EXPECT_TRUE(status.warnings.empty());
            }
        }
    }
    // The command-line tool prints the warning.
    const std::string cmd = "HOME='" + m_dir + "' XDG_CONFIG_HOME='" + Path("config") + "' '" +
                            KESTROVA_CLI "' convert '" + Path("out.png") + "' '" +
                            Path("copy.jpg") + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    EXPECT_EQ(::pclose(p), 0) << output;
    EXPECT_NE(output.find("kestrova-cli convert: " + Path("copy.jpg") +
                          ": its XMP metadata was left out"),
              std::string::npos)
        << output;
}

} // namespace
