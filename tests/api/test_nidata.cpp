// NIDATA is fixed to the byte: every field at its offset, 269 bytes in all.
#include <cstddef>

#include <gtest/gtest.h>

#include "quenderlux.h"

// Pins the packed layout of NIDATA. Offsets catch what a size check misses: swapping two
// neighbours of equal width, such as two of the G4Size bytes at 102 to 104, leaves the total at
// 269 but moves both fields. A field added to the structure or resized needs its own row and those
// of all later fields changed here.
TEST(Nidata, FieldOffsets) {
    // One row of the table: the name is used only in the failure message, while actual is worked
    // out by the compiler through offsetof and expected is the number written down by hand.
    struct Case {
        const char *field;
        size_t actual;
        size_t expected;
    };
    // Rows run in ascending offset order, which makes a failure easy to place: if one field grows
    // by a byte, the rows after it fail, and the first name reported lies just behind the change.
    // Several wide fields sit at addresses that natural alignment would not give them, for example
    // OutImage.ImageWidth at 185 and OutImage.ImageHeight at 189, four bytes apart but neither a
    // multiple of four.
    const Case cases[] = {
        {"VIDPID", offsetof(NIDATA, VIDPID), 4},
        {"InImage.ScanType", offsetof(NIDATA, InImage.ScanType), 28},
        {"InImage.ScanMode", offsetof(NIDATA, InImage.ScanMode), 29},
        {"InImage.BitsPerPixel", offsetof(NIDATA, InImage.BitsPerPixel), 30},
        {"InImage.Channels", offsetof(NIDATA, InImage.Channels), 31},
        {"InImage.x", offsetof(NIDATA, InImage.x), 32},
        {"InImage.y", offsetof(NIDATA, InImage.y), 34},
        {"InImage.Pixel", offsetof(NIDATA, InImage.Pixel), 36},
        {"InImage.Line", offsetof(NIDATA, InImage.Line), 40},
        {"InImage.CurPages", offsetof(NIDATA, InImage.CurPages), 44},
        {"InImage.XRes", offsetof(NIDATA, InImage.XRes), 48},
        {"InImage.YRes", offsetof(NIDATA, InImage.YRes), 50},
        {"InImage.BytesPerLine", offsetof(NIDATA, InImage.BytesPerLine), 52},
        {"InImage.BackgroundColor", offsetof(NIDATA, InImage.BackgroundColor), 57},
        {"InImage.BackgroundFlags", offsetof(NIDATA, InImage.BackgroundFlags), 62},
        {"OutImage.OutMode", offsetof(NIDATA, OutImage.OutMode), 64},
        {"OutImage.ACThreshold", offsetof(NIDATA, OutImage.ACThreshold), 66},
        {"OutImage.Option", offsetof(NIDATA, OutImage.Option), 67},
        {"OutImage.BW.Mode", offsetof(NIDATA, OutImage.BW.Mode), 69},
        {"OutImage.BW.AdvDrop", offsetof(NIDATA, OutImage.BW.AdvDrop), 70},
        {"OutImage.BW.ColorFilter", offsetof(NIDATA, OutImage.BW.ColorFilter), 71},
        {"OutImage.BW.DropThreshold", offsetof(NIDATA, OutImage.BW.DropThreshold), 72},
        {"OutImage.BW.BytesPerLine", offsetof(NIDATA, OutImage.BW.BytesPerLine), 73},
        {"OutImage.BW.Background", offsetof(NIDATA, OutImage.BW.Background), 75},
        {"OutImage.BW.Threshold", offsetof(NIDATA, OutImage.BW.Threshold), 76},
        {"OutImage.BW.DynamicLevel", offsetof(NIDATA, OutImage.BW.DynamicLevel), 77},
        {"OutImage.BW.Compression", offsetof(NIDATA, OutImage.BW.Compression), 97},
        {"OutImage.BW.RDropValue", offsetof(NIDATA, OutImage.BW.RDropValue), 98},
        {"OutImage.BW.DropTolerance", offsetof(NIDATA, OutImage.BW.DropTolerance), 101},
        {"OutImage.BW.G4SizeHighByte", offsetof(NIDATA, OutImage.BW.G4SizeHighByte), 102},
        {"OutImage.BW.G4SizeMedianByte", offsetof(NIDATA, OutImage.BW.G4SizeMedianByte), 103},
        {"OutImage.BW.G4SizeLowByte", offsetof(NIDATA, OutImage.BW.G4SizeLowByte), 104},
        {"OutImage.Gray.Mode", offsetof(NIDATA, OutImage.Gray.Mode), 105},
        {"OutImage.Gray.AdvDrop", offsetof(NIDATA, OutImage.Gray.AdvDrop), 106},
        {"OutImage.Gray.ColorFilter", offsetof(NIDATA, OutImage.Gray.ColorFilter), 107},
        {"OutImage.Gray.DropThreshold", offsetof(NIDATA, OutImage.Gray.DropThreshold), 108},
        {"OutImage.Gray.BackgroundLevel", offsetof(NIDATA, OutImage.Gray.BackgroundLevel), 109},
        {"OutImage.Gray.FillValue", offsetof(NIDATA, OutImage.Gray.FillValue), 110},
        {"OutImage.Gray.Compression", offsetof(NIDATA, OutImage.Gray.Compression), 111},
        {"OutImage.Gray.JpegQuality", offsetof(NIDATA, OutImage.Gray.JpegQuality), 121},
        {"OutImage.Gray.RDropValue", offsetof(NIDATA, OutImage.Gray.RDropValue), 122},
        {"OutImage.Gray.DropTolerance", offsetof(NIDATA, OutImage.Gray.DropTolerance), 125},
        {"OutImage.FillColor", offsetof(NIDATA, OutImage.FillColor), 139},
        {"OutImage.Color.Compression", offsetof(NIDATA, OutImage.Color.Compression), 177},
        {"OutImage.Color.JpegQuality", offsetof(NIDATA, OutImage.Color.JpegQuality), 178},
        {"OutImage.Merge2Side", offsetof(NIDATA, OutImage.Merge2Side), 181},
        {"OutImage.AutoCrop", offsetof(NIDATA, OutImage.AutoCrop), 183},
        {"OutImage.Rotate", offsetof(NIDATA, OutImage.Rotate), 184},
        {"OutImage.ImageWidth", offsetof(NIDATA, OutImage.ImageWidth), 185},
        {"OutImage.ImageHeight", offsetof(NIDATA, OutImage.ImageHeight), 189},
        {"OutImage.RefBlankSize", offsetof(NIDATA, OutImage.RefBlankSize), 193},
        {"OutImage.BlankOption", offsetof(NIDATA, OutImage.BlankOption), 197},
        {"OutImage.BlankThreshold", offsetof(NIDATA, OutImage.BlankThreshold), 198},
        {"OutImage.JpegImageId", offsetof(NIDATA, OutImage.JpegImageId), 200},
        {"OutImage.BGPOption", offsetof(NIDATA, OutImage.BGPOption), 201},
        {"OutImage.FilterType", offsetof(NIDATA, OutImage.FilterType), 202},
        {"OutImage.FilterLevel", offsetof(NIDATA, OutImage.FilterLevel), 203},
        {"OutImage.EdgeCleanup", offsetof(NIDATA, OutImage.EdgeCleanup), 204},
        {"OutImage.Edge", offsetof(NIDATA, OutImage.Edge), 205},
        {"OutImage.Edge.Bottom", offsetof(NIDATA, OutImage.Edge.Bottom), 211},
        {"OutImage.CropAdjust", offsetof(NIDATA, OutImage.CropAdjust), 213},
        {"OutImage.DespeckleFlag", offsetof(NIDATA, OutImage.DespeckleFlag), 221},
        {"OutImage.DespeckleSize", offsetof(NIDATA, OutImage.DespeckleSize), 222},
        {"OutImage.DespeckleLevel", offsetof(NIDATA, OutImage.DespeckleLevel), 223},
        {"OutImage.AOMode", offsetof(NIDATA, OutImage.AOMode), 224},
        {"OutImage.AOArea", offsetof(NIDATA, OutImage.AOArea), 225},
        {"OutImage.Jpeg.JPEGDecodePosY", offsetof(NIDATA, OutImage.Jpeg.JPEGDecodePosY), 233},
        {"OutImage.Jpeg.JPEGDecodeLines", offsetof(NIDATA, OutImage.Jpeg.JPEGDecodeLines), 235},
        {"OutImage.LineTypeBeRemoved", offsetof(NIDATA, OutImage.LineTypeBeRemoved), 237},
        {"OutImage.LinePixelLengthIn300dpi", offsetof(NIDATA, OutImage.LinePixelLengthIn300dpi), 238},
        {"OutImage.BadPixelFlags", offsetof(NIDATA, OutImage.BadPixelFlags), 240},
    };
    // EXPECT rather than ASSERT lets the loop finish, so one run lists every field that moved.
    for (const auto &c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
    // The last row above starts at 240, so only this check covers the tail of the record up to
    // byte 268. An odd total also shows that the packing is in force: with a naturally aligned
    // 32-bit member the compiler would round the size up to a multiple of four.
    EXPECT_EQ(sizeof(NIDATA), 269u);
    EXPECT_EQ(sizeof(DOCINFO), 6u);
    EXPECT_EQ(sizeof(EXIFImageInfo), 512u);
}

// Builds a record by hand in a byte buffer, one byte past an aligned address, and reads a 32-bit
// field back through a NIDATA pointer. The buffer is one byte longer than the record to leave room
// for the shift.
TEST(Nidata, ReadAtOddAddress) {
    // A record at an odd address is read field by field, never by an aligned word.
    alignas(8) unsigned char raw[1 + sizeof(NIDATA)] = {};
    // Offset 36 is InImage.Pixel, as in the table above. The value is laid down low byte first:
    // 0x03E9 is 3 * 256 + 233 = 1001. The two upper bytes stay 0 from the initialiser, and a
    // big-endian reading would give a different number.
    raw[1 + 36] = 0xE9;
    raw[1 + 37] = 0x03;   // Pixel = 1001
    // raw is aligned to 8, so raw + 1 is certain to be odd. Without the alignas the array itself
    // could start at an odd address and the shifted record would land on an even one.
    const NIDATA *ni = reinterpret_cast<const NIDATA *>(raw + 1);
    const uint32_t pixel = ni->InImage.Pixel;   // copied: a packed field cannot bind to a reference
    EXPECT_EQ(pixel, 1001u);
}
