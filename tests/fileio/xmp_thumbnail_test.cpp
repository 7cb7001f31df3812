// Tests of the XMP thumbnail removal: the element and attribute forms under any bound prefix,
// namespace scoping, unreadable packets left alone, and whole iTXt chunks rewritten with their
// length and CRC, compressed or not, while every other chunk stays byte for byte.
#include "fileio/xmp_thumbnail.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pixveil {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Packets

// A packet as Photoshop and cameras write it, with `thumbnail` inside xmp:Thumbnails.
std::string packet_with(const std::string& thumbnail) {
    // The fragment is spliced in as raw text between the rdf:Alt tags, with no escaping or added
    // line break, so the caller supplies any indentation. The xmp and xmpGImg prefixes are
    // declared here, so fragments may use them without declaring them again.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\">\n"
           "   <xmp:CreatorTool>Camera 1.0</xmp:CreatorTool>\n"
           "   <xmp:Thumbnails>\n"
           "    <rdf:Alt>\n" +
           thumbnail +
           "    </rdf:Alt>\n"
           "   </xmp:Thumbnails>\n"
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

// The character reference &#xA; stands in the middle of the value, as a writer may put a line
// break into base64 data. Removal has to take the raw text, reference included, and the same
// string must work both as element content and inside either kind of quotes.
const std::string kImage =
    "/9j/4AAQSkZJRgABAgEASABIAAD/7QAsUGhvdG9zaG9w&#xA;IDMuMAA4QklNA+0AAAAAABAA";

const std::string kElementForm =
    "     <rdf:li rdf:parseType=\"Resource\">\n"
    "      <xmpGImg:width>256</xmpGImg:width>\n"
    "      <xmpGImg:format>JPEG</xmpGImg:format>\n"
    "      <xmpGImg:image>" +
    kImage +
    "</xmpGImg:image>\n"
    "     </rdf:li>\n";
// Only the element goes, from its start tag to its end tag. The six spaces before it and the line
// break after it are text of the list item and stay, which is why a line of blanks remains here.
const std::string kElementFormCleaned =
    "     <rdf:li rdf:parseType=\"Resource\">\n"
    "      <xmpGImg:width>256</xmpGImg:width>\n"
    "      <xmpGImg:format>JPEG</xmpGImg:format>\n"
    "      \n"
    "     </rdf:li>\n";

TEST(XmpWithoutThumbnails, RemovesEveryFormOfThumbnail) {
    // `in` and `out` are whole texts, so a character lost or added outside the thumbnail fails the
    // case too; `rule` names the case in the failure message.
    struct Case {
        const char* rule;
        std::string in;
        std::string out;
    };
    // An attribute goes together with the white space before it: 'JPEG', a line break, three
    // spaces and the image attribute become 'JPEG'/>. The nested case needs depth counting, since
    // stopping at the first end tag would leave a stray one behind. Some cases use prefixes such
    // as a: and rdf: that are never declared, so an unknown prefix must not make a packet
    // unreadable.
    const Case cases[] = {
        {"element form", packet_with(kElementForm), packet_with(kElementFormCleaned)},
        {"attribute form, with the white space before it",
         packet_with("<rdf:li xmpGImg:width=\"256\" xmpGImg:image=\"" + kImage +
                     "\" xmpGImg:format=\"JPEG\"/>"),
         packet_with("<rdf:li xmpGImg:width=\"256\" xmpGImg:format=\"JPEG\"/>")},
        {"attribute form, single quotes, on its own line",
         packet_with("<rdf:li xmpGImg:format='JPEG'\n   xmpGImg:image='" + kImage + "'/>"),
         packet_with("<rdf:li xmpGImg:format='JPEG'/>")},
        {"attribute form on rdf:Description inside the list item",
         packet_with("<rdf:li><rdf:Description xmpGImg:image=\"" + kImage +
                     "\"></rdf:Description></rdf:li>"),
         packet_with("<rdf:li><rdf:Description></rdf:Description></rdf:li>")},
        {"two thumbnails",
         packet_with("<rdf:li><xmpGImg:image>a</xmpGImg:image></rdf:li>"
                     "<rdf:li><xmpGImg:image>b</xmpGImg:image></rdf:li>"),
         packet_with("<rdf:li></rdf:li><rdf:li></rdf:li>")},
        {"empty element form", packet_with("<rdf:li><xmpGImg:image/></rdf:li>"),
         packet_with("<rdf:li></rdf:li>")},
        {"CDATA content goes with its element",
         packet_with("<rdf:li><xmpGImg:image><![CDATA[<b>]]></xmpGImg:image></rdf:li>"),
         packet_with("<rdf:li></rdf:li>")},
        {"a nested image element is removed with the outer one",
         packet_with("<rdf:li><xmpGImg:image><xmpGImg:image>x</xmpGImg:image></xmpGImg:image>"
                     "</rdf:li>"),
         packet_with("<rdf:li></rdf:li>")},
        {"'>' and '/>' inside attribute values",
         packet_with("<rdf:li a:b=\"x>y/>\" xmpGImg:image=\"q>/>\"/>"),
         packet_with("<rdf:li a:b=\"x>y/>\"/>")},
        {"old xap prefixes",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
         "xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" "
         "xmlns:xapGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"><xap:Thumbnails><rdf:Alt><rdf:li>"
         "<xapGImg:image>" +
             kImage +
             "</xapGImg:image></rdf:li></rdf:Alt></xap:Thumbnails>"
             "</rdf:Description></rdf:RDF></x:xmpmeta>",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
         "xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" "
         "xmlns:xapGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"><xap:Thumbnails><rdf:Alt><rdf:li>"
         "</rdf:li></rdf:Alt></xap:Thumbnails></rdf:Description></rdf:RDF></x:xmpmeta>"},
        {"any prefix bound to the image namespace",
         "<r xmlns:t=\"http://ns.adobe.com/xap/1.0/g/img/\"><t:image>x</t:image>"
         "<s t:image=\"y\"/></r>",
         "<r xmlns:t=\"http://ns.adobe.com/xap/1.0/g/img/\"><s/></r>"},
        {"the default namespace names elements",
         "<r><image xmlns=\"http://ns.adobe.com/xap/1.0/g/img/\">x</image></r>", "<r></r>"},
        {"the usual prefix counts even when undeclared",
         "<r><xmpGImg:image>x</xmpGImg:image><q xmpGImg:image=\"y\"/></r>", "<r><q/></r>"},
        {"the stored primary picture of a portrait shot, attribute form",
         "<r xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\"><d GImage:Mime=\"image/jpeg\""
         " GImage:Data=\"/9j/4AAQ\"/></r>",
         "<r xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\"><d GImage:Mime=\"image/jpeg\""
         "/></r>"},
        {"the stored primary picture and depth maps, element form, usual prefixes undeclared",
         "<r><GImage:Data>/9j/</GImage:Data><GDepth:Data>iVBO</GDepth:Data>"
         "<GDepth:Confidence>iVBO</GDepth:Confidence><GDepth:Near>1</GDepth:Near></r>",
         "<r><GDepth:Near>1</GDepth:Near></r>"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> out = xmp_without_thumbnails(c.in);
        // An empty optional means the text could not be read, and it must not be dereferenced
        // below. ASSERT therefore ends the test at such a case, while a mere difference in the
        // text lets the later cases run.
        ASSERT_TRUE(out) << c.rule;
        EXPECT_EQ(*out, c.out) << c.rule;
    }
}

TEST(XmpWithoutThumbnails, LeavesEverythingElseAlone) {
    // These are readable packets with nothing to remove, near misses of the forms above. An
    // explicit binding wins over the usual meaning of a prefix: xmpGImg counts as the image
    // namespace when undeclared, but not once it is bound to example.com. Names must match whole,
    // so images and imageX stay.
    const std::string cases[] = {
        // no thumbnail at all
        packet_with("<rdf:li><xmpGImg:width>256</xmpGImg:width></rdf:li>"),
        // the usual prefix bound to another namespace is not the image namespace
        "<r xmlns:xmpGImg=\"http://example.com/other/\"><xmpGImg:image>x</xmpGImg:image></r>",
        // a binding ends with its element: t is unbound (and unusual) afterwards
        "<r><a xmlns:t=\"http://ns.adobe.com/xap/1.0/g/img/\"/><t:image>x</t:image></r>",
        // an attribute without a prefix belongs to no namespace, even under a default one
        "<r xmlns=\"http://ns.adobe.com/xap/1.0/g/img/\"><q image=\"x\"/><imageX>y</imageX></r>",
        // other names of the image namespace, and names that merely contain "image"
        "<r><xmpGImg:images>x</xmpGImg:images><xmpGImg:format>image</xmpGImg:format></r>",
        // text without any element, and nothing at all
        "just text, no element",
        "",
        // inside a comment or a processing instruction there are no elements
        "<r><!-- <xmpGImg:image>x</xmpGImg:image> --><?pi <xmpGImg:image>?></r>",
    };
    for (const std::string& xmp : cases) {
        const std::optional<std::string> out = xmp_without_thumbnails(xmp);
        // The optional must hold a value here even for plain text and for the empty string. That
        // keeps "nothing to remove" apart from "not readable", which gives an empty optional.
        ASSERT_TRUE(out) << xmp;
        EXPECT_EQ(*out, xmp);
    }
}

TEST(XmpWithoutThumbnails, RefusesTextThatIsNotReadableXml) {
    // Each text breaks one rule of the reader, and a single break refuses the whole text, even
    // where a thumbnail could be found before it. A document type is refused because its entities
    // can hold markup, like the image tag in e here, that appears only once &e; is expanded.
    const std::string cases[] = {
        "<x:xmpmeta><rdf:RDF></rdf:RDF>",                            // root left open
        "<a><b></a></b>",                                            // crossed end tags
        "<a></b>",                                                   // wrong end tag
        "</a>",                                                      // end tag with nothing open
        "<!DOCTYPE x [<!ENTITY e \"<xmpGImg:image>\">]><x>&e;</x>",  // document type
        "<a b=\"unterminated/>",                                     // attribute value runs on
        "<a b=c/>",                                                  // unquoted value
        "<a b/>",                                                    // attribute without value
        "<a b=\"1\"c=\"2\"/>",                                       // attributes not separated
        "<a><!-- unterminated comment </a>",
        "<a><![CDATA[ unterminated </a>",
        "<?xpacket begin=\"\" unterminated",
        "<a",  // tag cut short
        "<>",  // tag without a name
    };
    for (const std::string& xmp : cases)
        EXPECT_FALSE(xmp_without_thumbnails(xmp)) << xmp;
}

// ---- Chunks

void put_be32(Bytes& b, uint32_t v) {
    // Most significant byte first, as PNG stores its integers: 300 is 0x12C and gives 0, 0, 1,
    // 0x2C. The shift is a signed int because the loop ends when it drops below zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

uint32_t be32_at(const Bytes& b, size_t at) {
    // Reads back what put_be32 wrote. There is no bounds check, so the caller must make sure that
    // four bytes exist at `at`. The bytes are widened before shifting, since a byte of 0x80 or
    // more shifted by 24 would not fit a signed int.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    // The length field counts the data alone, not the type or the CRC: five data bytes give a
    // length of 5 and a chunk of 17 bytes.
    put_be32(c, uint32_t(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length field, hence the offset of 4. It has not
    // been appended yet, so with five data bytes c holds 13 bytes and 9 of them are summed.
    put_be32(c, uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4))));
    return c;
}

Bytes deflated(const std::string& text) {
    // `size` goes in as the room available, zlib's worst case for this input, and comes back as
    // the length really written. Without the resize below, unused bytes would follow the stream
    // and count as part of the chunk's text.
    uLongf size = compressBound(uLong(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                       uLong(text.size())),
              Z_OK);
    out.resize(size);
    return out;
}

std::string inflated(const Bytes& data) {
    // The buffer limits the text to 1 MiB; a longer one makes uncompress fail and the expectation
    // report it. `size` is again the room on the way in and the true length on the way out.
    std::string out(1 << 20, '\0');
    uLongf size = uLongf(out.size());
    EXPECT_EQ(
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), uLong(data.size())),
        Z_OK);
    out.resize(size);
    return out;
}

// The data of an iTXt chunk: keyword, flag, method, language, translated keyword, text.
Bytes itxt_data(const std::string& keyword, uint8_t flag, uint8_t method,
                const std::string& language, const std::string& translated, const Bytes& text) {
    // Nothing is checked, so tests can build chunks with an unknown flag or method, or with a flag
    // that does not fit the text. With an empty language and translated keyword, the text starts
    // five bytes after the keyword: its null, the flag, the method and two more nulls. The offsets
    // in the tests below rely on that.
    Bytes d(keyword.begin(), keyword.end());
    d.push_back(0);
    d.push_back(flag);
    d.push_back(method);
    d.insert(d.end(), language.begin(), language.end());
    d.push_back(0);
    d.insert(d.end(), translated.begin(), translated.end());
    d.push_back(0);
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

Bytes bytes_of(const std::string& s) {
    // Copying by iterators keeps null characters inside the string, which the tEXt, zTXt and
    // broken iTXt cases need as separators.
    return Bytes(s.begin(), s.end());
}

// Checks the framing of a rewritten chunk and gives its data.
Bytes data_of_valid_chunk(const Bytes& c) {
    EXPECT_GE(c.size(), 12u);
    // ASSERT cannot be used in a function that returns a value, so this return protects the reads
    // below after the expectation has reported the failure.
    if (c.size() < 12) return {};
    EXPECT_EQ(be32_at(c, 0) + 12, c.size()) << "length field";
    EXPECT_EQ(std::string(c.begin() + 4, c.begin() + 8), "iTXt");
    // Unlike in chunk(), the CRC is already part of c, so eight bytes are left out of the sum: the
    // length field in front and the CRC itself at the end.
    EXPECT_EQ(be32_at(c, c.size() - 4), uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 8))))
        << "CRC";
    return Bytes(c.begin() + 8, c.end() - 4);
}

TEST(XmpChunkWithoutThumbnail, RewritesUncompressedAndCompressedChunks) {
    const std::string in = packet_with(kElementForm);
    const std::string out = packet_with(kElementFormCleaned);

    // Uncompressed, with a language tag and a translated keyword that must survive.
    const Bytes plain =
        chunk("iTXt", itxt_data(std::string(kXmpKeyword), 0, 0, "en-GB",
                                "XMP \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", bytes_of(in)));
    // The expected data is built by the same helper with only the text exchanged, so a change to
    // the flag, the language or the non-ASCII translated keyword would show as well.
    EXPECT_EQ(data_of_valid_chunk(xmp_chunk_without_thumbnail(plain)),
              itxt_data(std::string(kXmpKeyword), 0, 0, "en-GB",
                        "XMP \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", bytes_of(out)));

    // Compressed: stays compressed, and inflates to the cleaned packet.
    const Bytes packed =
        chunk("iTXt", itxt_data(std::string(kXmpKeyword), 1, 0, "", "", deflated(in)));
    const Bytes data = data_of_valid_chunk(xmp_chunk_without_thumbnail(packed));
    // A compressed result is not compared with expected stream bytes, because the same text can be
    // deflated in more than one valid way. The fields before the text are compared exactly, and
    // the stream only by what it inflates to.
    const Bytes header = itxt_data(std::string(kXmpKeyword), 1, 0, "", "", {});
    // The stream must not be empty; this also keeps the iterator steps below within the data.
    ASSERT_GT(data.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), data.begin()));
    EXPECT_EQ(inflated(Bytes(data.begin() + header.size(), data.end())), out);

    // Bytes after a complete stream are read past, as libpng reads past them, and not written
    // again.
    Bytes trailing = deflated(in);
    // The stream before these three bytes is complete, checksum included. Demanding the same
    // result as for the chunk without them shows that they are dropped rather than carried along
    // behind the new stream.
    trailing.insert(trailing.end(), {0, 'x', 0xFF});
    EXPECT_EQ(xmp_chunk_without_thumbnail(
                  chunk("iTXt", itxt_data(std::string(kXmpKeyword), 1, 0, "", "", trailing))),
              xmp_chunk_without_thumbnail(packed));

    // Some writers store XMP in tEXt or zTXt; both are rewritten as they came.
    const std::string key(kXmpKeyword);
    EXPECT_EQ(xmp_chunk_without_thumbnail(chunk("tEXt", bytes_of(key + '\0' + in))),
              chunk("tEXt", bytes_of(key + '\0' + out)));
    // In zTXt a null and one compression method byte, here 0 for deflate, stand between keyword
    // and stream. The stream thus starts two bytes after the keyword, or 8 + key.size() + 2 bytes
    // into the chunk.
    Bytes ztxt = bytes_of(key + '\0' + '\0');
    const Bytes packed_in = deflated(in);
    ztxt.insert(ztxt.end(), packed_in.begin(), packed_in.end());
    const Bytes z = xmp_chunk_without_thumbnail(chunk("zTXt", ztxt));
    ASSERT_GT(z.size(), 12 + key.size() + 2);
    // data_of_valid_chunk accepts iTXt only, so type and CRC are checked by hand here.
    EXPECT_EQ(std::string(z.begin() + 4, z.begin() + 8), "zTXt");
    EXPECT_EQ(be32_at(z, z.size() - 4), uint32_t(crc32(0, z.data() + 4, uInt(z.size() - 8))));
    EXPECT_EQ(inflated(Bytes(z.begin() + 8 + key.size() + 2, z.end() - 4)), out);
}

TEST(XmpOrientation, IsReadAndResetInBothForms) {
    const std::string tiff = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
    struct Case {
        const char* rule;
        std::string in;
        std::optional<int> orientation;
        // The whole text expected for the saved file, in which orientations are set to 1, upright,
        // and thumbnails are gone.
        std::string saved;  // xmp_for_saved_file
    };
    // Valid orientations run from 1 to 8. In the third case 9 is passed over and 3 is reported,
    // yet both are rewritten to 1, so no reader of the saved file can pick up an old value. The
    // value ' 8 ' is replaced together with its blanks and becomes '1'.
    const Case cases[] = {
        {"element form", "<r " + tiff + "><tiff:Orientation>6</tiff:Orientation></r>", 6,
         "<r " + tiff + "><tiff:Orientation>1</tiff:Orientation></r>"},
        {"attribute form, white space around the value",
         "<r " + tiff + "><d tiff:Orientation=' 8 '/></r>", 8,
         "<r " + tiff + "><d tiff:Orientation='1'/></r>"},
        {"any prefix bound to the namespace; the first valid value counts",
         "<r xmlns:t=\"http://ns.adobe.com/tiff/1.0/\"><d t:Orientation=\"9\"/>"
         "<t:Orientation>3</t:Orientation></r>",
         3,
         "<r xmlns:t=\"http://ns.adobe.com/tiff/1.0/\"><d t:Orientation=\"1\"/>"
         "<t:Orientation>1</t:Orientation></r>"},
        {"the usual prefix undeclared, beside a thumbnail that goes",
         "<r><tiff:Orientation>5</tiff:Orientation><xmpGImg:image>x</xmpGImg:image></r>", 5,
         "<r><tiff:Orientation>1</tiff:Orientation></r>"},
        {"another namespace's Orientation is not the picture's",
         "<r xmlns:tiff=\"http://example.com/\"><tiff:Orientation>6</tiff:Orientation></r>",
         std::nullopt,
         "<r xmlns:tiff=\"http://example.com/\"><tiff:Orientation>6</tiff:Orientation></r>"},
        {"no orientation", "<r><exif:PixelXDimension>6</exif:PixelXDimension></r>", std::nullopt,
         "<r><exif:PixelXDimension>6</exif:PixelXDimension></r>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xmp_orientation(c.in), c.orientation) << c.rule;
        // The function returns an optional, and comparing it directly with a string makes an empty
        // one count as unequal, so no separate check is needed.
        EXPECT_EQ(xmp_for_saved_file(c.in), c.saved) << c.rule;
    }
    // The root element is never closed, so the 6 is not reported although it stands in a complete
    // element.
    EXPECT_EQ(xmp_orientation("<r><tiff:Orientation>6</tiff:Orientation>"), std::nullopt)
        << "unreadable XML states nothing";
}

TEST(XmpChunkWithoutThumbnail, ReturnsOtherChunksByteForByte) {
    // Most cases below carry this thumbnail, so they would be rewritten if the one thing wrong
    // with them were overlooked.
    const Bytes thumb = bytes_of(packet_with(kElementForm));
    const Bytes clean = bytes_of(packet_with("<rdf:li/>"));
    const std::string key(kXmpKeyword);
    Bytes wrong_crc = chunk("iTXt", itxt_data(key, 0, 0, "", "", clean));
    // The last byte belongs to the CRC. Getting the chunk back with this wrong value shows that a
    // chunk with nothing to remove is not framed anew, which would have corrected the CRC.
    wrong_crc.back() ^= 0xFF;
    Bytes bad_zlib = deflated(packet_with(kElementForm));
    bad_zlib[bad_zlib.size() / 2] ^= 0xFF;
    Bytes cut_stream = deflated(packet_with(kElementForm));
    // The last four bytes of a zlib stream are its checksum. All the text can still be inflated,
    // but the end is never reached, and the single byte added next does not complete it. This is
    // the counterpart of the trailing bytes in the test above, which follow a finished stream.
    cut_stream.resize(cut_stream.size() - 4);  // no checksum: the stream never ends
    cut_stream.push_back(0);
    Bytes short_length = chunk("iTXt", itxt_data(key, 0, 0, "", "", thumb));
    // Lowers only the low byte of the length field. The CRC does not cover that field and still
    // fits, so the disagreement between length and size is the sole defect.
    short_length[3] -= 1;

    // The separators are appended as characters because a literal "\0" would add nothing to a
    // std::string. After the keyword, the first '\0' ends it, the next two are flag and method,
    // and a fourth ends the language, so "en" after three lacks its separator. Eleven bytes is one
    // less than the 12 that length, type and CRC take up.
    const std::pair<const char*, Bytes> cases[] = {
        {"another keyword", chunk("iTXt", itxt_data("Comment", 0, 0, "", "", thumb))},
        {"keyword with a suffix", chunk("iTXt", itxt_data(key + "x", 0, 0, "", "", thumb))},
        {"XMP keyword in zTXt with an empty stream", chunk("zTXt", bytes_of(key + '\0' + '\0'))},
        {"zTXt with an unknown compression method",
         chunk("zTXt", bytes_of(key + '\0' + '\1' + packet_with(kElementForm)))},
        {"nothing to remove (CRC not even checked)", wrong_crc},
        {"damaged zlib stream", chunk("iTXt", itxt_data(key, 1, 0, "", "", bad_zlib))},
        {"a zlib stream cut short, a byte after it",
         chunk("iTXt", itxt_data(key, 1, 0, "", "", cut_stream))},
        {"unknown compression method",
         chunk("iTXt", itxt_data(key, 1, 1, "", "", deflated(packet_with(kElementForm))))},
        {"unknown compression flag", chunk("iTXt", itxt_data(key, 2, 0, "", "", thumb))},
        {"unreadable XML",
         chunk("iTXt",
               itxt_data(key, 0, 0, "", "", bytes_of("<a><xmpGImg:image>x</xmpGImg:image>")))},
        {"no separator after the language",
         chunk("iTXt", bytes_of(key + '\0' + '\0' + '\0' + "en"))},
        {"no separator after the translated keyword",
         chunk("iTXt", bytes_of(key + '\0' + '\0' + '\0' + '\0' + "XMP"))},
        {"keyword only", chunk("iTXt", bytes_of(key))},
        {"length field short of the chunk", short_length},
        {"too short to be a chunk", Bytes(11, 0)},
        {"empty", {}},
    };
    for (const auto& [what, c] : cases)
        EXPECT_EQ(xmp_chunk_without_thumbnail(c), c) << what;
}

TEST(XmpChunkWithoutThumbnail, EveryCutOfThePacketIsLeftOrCleaned) {
    // A packet cut anywhere is either unreadable (and left as it was) or, when the cut falls
    // where the XML is whole, cleaned; a thumbnail is never half removed.
    const std::string full = packet_with(kElementForm);
    const std::string key(kXmpKeyword);
    for (size_t n = 0; n <= full.size(); ++n) {
        // The packet is cut before the chunk is built, so length and CRC always fit and only the
        // XML can be incomplete. The loop includes the full length, where the packet must come out
        // cleaned.
        const Bytes c = chunk("iTXt", itxt_data(key, 0, 0, "", "", bytes_of(full.substr(0, n))));
        const Bytes out = xmp_chunk_without_thumbnail(c);
        // Unchanged covers both the unreadable cuts and the empty text at n = 0. A rewritten
        // result is expected only where the root element is closed and nothing after it is cut in
        // the middle, for example right after </x:xmpmeta>.
        if (out == c) continue;
        const Bytes data = data_of_valid_chunk(out);
        const std::string text(data.begin() + key.size() + 5, data.end());
        // The namespace declaration does not match this search, as xmpGImg is followed there by an
        // equals sign and not by a colon.
        EXPECT_EQ(text.find("xmpGImg:image"), std::string::npos) << "cut at " << n;
        EXPECT_EQ(text.find(kImage), std::string::npos) << "cut at " << n;
    }
    // Every cut of the chunk bytes themselves breaks its framing and is left alone.
    const Bytes whole = chunk("iTXt", itxt_data(key, 0, 0, "", "", bytes_of(full)));
    // Stops before the full size, since the whole chunk would be rewritten. Cuts under 12 bytes
    // are too short to be a chunk; in longer ones the length field promises more data than there
    // is.
    for (size_t n = 0; n < whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + n);
        EXPECT_EQ(xmp_chunk_without_thumbnail(cut), cut) << "cut at " << n;
    }
}

TEST(XmpChunkWithoutThumbnail, AChunkThatInflatesWithoutBoundIsLeftAlone) {
    // About 80 MiB of spaces behind a thumbnail packet: more than any real XMP, so the chunk
    // is not expanded in full but left as it was.
    z_stream z{};
    // The zeroed z_stream makes zlib use its own memory functions. The stream is fed piece by
    // piece because compress would need the whole text in memory at once.
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    Bytes packed;
    Bytes buffer(1 << 16);
    const std::string head = packet_with(kElementForm);
    const std::string spaces(1 << 20, ' ');
    auto feed = [&](const std::string& part, int flush) {
        // zlib declares next_in without const by default but only reads from it, so casting the
        // const away changes nothing in `part`.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = uInt(part.size());
        // A full output buffer may mean that more output is waiting, so deflate is called again
        // until it leaves room. By then the input has been taken in completely, and `part` need
        // not outlive the call.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            packed.insert(packed.end(), buffer.data(),
                          buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    // The same 1 MiB string is fed 80 times. Blanks deflate to roughly a thousandth of their size,
    // so the chunk itself stays small and only its expansion is large.
    for (int i = 0; i < 80; ++i)
        feed(spaces, Z_NO_FLUSH);
    // Without a flush deflate may hold data back. Finishing with no new input drains it and writes
    // the checksum, so the stream is complete and its size alone is unusual.
    feed("", Z_FINISH);
    deflateEnd(&z);

    const Bytes c = chunk("iTXt", itxt_data(std::string(kXmpKeyword), 1, 0, "", "", packed));
    // The framing, the keyword and the start of the packet are all valid, so the chunk can come
    // back unchanged only because its expansion was given up.
    EXPECT_EQ(xmp_chunk_without_thumbnail(c), c);
}

}  // namespace
}  // namespace pixveil
