/*
 * quenderlux_types.h - the records, codes and bit names of the public
 * interface: NIDATA and the other packed records the image functions take,
 * the ERR_ message and QS_ status codes, the code sets and bit names of
 * NIDATA's fields, and QX_API, the mark of an exported function.
 *
 * quenderlux.h includes it and declares the functions; it is installed
 * beside quenderlux.h. Inside the library it is the types header of every
 * module, which thereby sees no export declaration. All records are packed
 * and little-endian. This header compiles as C99 and as C++.
 */
#ifndef QUENDERLUX_TYPES_H
#define QUENDERLUX_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(QX_BUILDING_LIBRARY)
#define QX_API __attribute__((visibility("default")))
#else
#define QX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Message codes (return values) ------------------------------------ */
#define ERR_UNKNOWN            (-4000)
#define ERR_LOWMEMORY          (-4001)
#define ERR_NOTSUPPORT         (-4002)
#define ERR_BADVALUE           (-4003)
#define ERR_PROCESSFAILED      (-4004)
#define ERR_NODATA             (-4005)
#define ERR_ILLEGALINPUTBUFFER (-4007)
#define ERR_NOFILE             (-4008)

/* ---- Status codes (written through pStatus) --------------------------- */
#define QS_AUTOCOLOR_BW        (-1001)
#define QS_AUTOCOLOR_COLOR     (-1002)
#define QS_BLANKPAGE           (-1003)
#define QS_COLORONLY           (-1004)
#define QS_MODEUNSUPPORTED     (-1006)
#define QS_ILLEGALDATA         (-1007)
#define QS_BITSUNSUPPORTED     (-1008)
#define QS_BADSETTING          (-1009)
#define QS_ORIENTATIONFAILED   (-1010)
#define QS_INTERNALERROR       (-1011)
#define QS_LOWMEMORY           (-1012)
#define QS_BADPOINTER          (-1013)
#define QS_FUNCTIONUNSPPORTED  (-1014)
#define QS_PROCESSFAILED       (-1015)
#define QS_ILLEGALINPUTBUFFER  (-1018)
#define QS_ANGLE0              (-1019)
#define QS_ANGLE270            (-1020)
#define QS_ANGLE180            (-1021)
#define QS_ANGLE90             (-1022)
#define QS_MOREDOCUMENTS       (-1023)
#define QS_NORESULT            (-1024)
#define QS_ILLEGALIMAGEID      (-1036)
#define QS_TAIWANIDCARDFRONT   (-1038)
#define QS_TAIWANIDCARDREAR    (-1039)
#define QS_NOTEMPLATE          (-1040)
#define QS_DOCTYPE_TEXT        (-1041)
#define QS_DOCTYPE_PHOTO       (-1042)
#define QS_DOCTYPE_MIXED       (-1043)

/* ---- Code sets of NIDATA ---------------------------------------------- */
/* InImage.ScanType */
#define FLATBED     0
#define SIMPLEX     1
#define DUPLEX      2
#define SIMPLEXREAR 3
/* ColorMode (ScanMode, OutMode bits 0 to 6) */
#define QX_MODE_BW     1
#define QX_MODE_GRAY   2
#define QX_MODE_RGB    4
#define QX_MODE_RGBA   8
#define QX_MODE_ARGB   16
#define JPEGACCESS     0x80
/* OutImage.EdgeCleanup */
#define EDGE_FIXMODE             0x01
#define EDGE_AUTOMODE            0x02
#define EDGE_TAIWANIDCARD        0x04
#define EDGE_TAIWANIDCARDBORDER  0x08
#define EDGE_FILLROUNDCORNER     0x10
#define EDGE_FILLCORNER          0x20
#define EDGE_DETECTDOCUMENTCOLOR 0x40
#define EDGE_AUTOTEARMODE        0x80
/* OutImage.AutoCrop: with none of the crop bits set the page comes back
 * uncropped (deskewed when Rotate asks for it). */
#define QX_AUTOCROP_CROP          0x01 /* crop to the document */
#define QX_AUTOCROP_WITHINIMAGE   0x02 /* crop within the image (only with Rotate QX_ROTATE_NONE) */
#define FIXEDSIZECROP             0x04 /* crop to OutImage.ImageWidth x OutImage.ImageHeight */
#define QX_AUTOCROP_FIXEDSIZE     FIXEDSIZECROP
#define QX_AUTOCROP_NOTA5SHEET    0x08 /* carrier sheets: the sheet is not an A5 sheet */
#define QX_AUTOCROP_PLAIN         0x10 /* the crop engine alone, no carrier-sheet recognition */
#define QX_AUTOCROP_REAROWNSIZE   0x40 /* duplex: the rear side is cropped by its own size, not the front's */
#define QX_AUTOCROP_NOTTOPALIGNED 0x80 /* carrier sheets: the document is not aligned to the sheet's top */
/* OutImage.Rotate */
#define QX_ROTATE_NONE       0 /* neither deskewed nor turned */
#define QX_ROTATE_DESKEW     1 /* deskewed, not turned */
#define QX_ROTATE_AUTO       2 /* deskewed and turned upright by the orientation engine */
#define QX_ROTATE_90         3 /* deskewed and turned by 90 degrees */
#define QX_ROTATE_270        4 /* deskewed and turned by 270 degrees */
#define QX_ROTATE_180        5 /* deskewed and turned by 180 degrees */
#define QX_ROTATE_DETECTONLY 6 /* orientation detected (and the page turned by it), not deskewed;
                                  AutoOrientation: detect only, no turn */
/* OutImage.Merge2Side */
#define QX_MERGE_ON               0x01 /* merge the two sides of a duplex sheet (required) */
#define QX_MERGE_REAR90           0x02 /* turn the rear side by 90 degrees */
#define QX_MERGE_REAR270          0x04 /* turn the rear side by 270 degrees */
#define QX_MERGE_REAR180          0x06 /* turn the rear side by 180 degrees (both bits) */
#define QX_MERGE_REARTURN_MASK    0x06
#define QX_MERGE_NOSIDERECOGNIZE  0x08 /* do not recognise which side is the front */
#define QX_MERGE_SIDEINVERT       0x10 /* with QX_MERGE_NOSIDERECOGNIZE: swap the sides */
#define QX_MERGE_ROTATESIDES      0x20 /* the Rotate turn applies to each side, not to the merged page */
#define QX_MERGE_FRONTNOFLIP      0x40 /* with QX_MERGE_VERTICAL: the front is not flipped */
#define QX_MERGE_VERTICAL         0x80 /* stack the sides vertically instead of side by side */
/* OutImage.OutMode bits besides the ColorMode code in bits 0 to 6 and
 * JPEGACCESS (0x80, JPEG output) */
#define QX_OUTMODE_MODEMASK       0x7F
#define QX_OUTMODE_COMPACTJPEG    0x2000 /* JPEG crop: raw strips handed out as JPEG */
#define QX_OUTMODE_AUTOCOLORRELATIVE 0x4000 /* AutoColor: thresholds relative to the page's modal colour */
/* OutImage.BW.Compression */
#define QX_BW_UNCOMPRESSED 0 /* 1-bit rows in the caller's buffer */
#define QX_BW_G4TIFF       1 /* a G4 stream behind a TIFF header, in a library block */
#define QX_BW_G4           2 /* the bare G4 stream, in a library block */

/* Caller-owned result array of the skew-angle detection exports: one record
 * per document, six signed 64-bit values, 48 bytes (no padding, so it is not
 * packed; natural 8-byte alignment). */
typedef struct DocumentRecord {
    int64_t Index;      /* number of the document on the page, from 0 */
    int64_t Width;      /* width in input pixels */
    int64_t Height;     /* height in input pixels */
    int64_t XPoint;     /* x position on the input image, input pixels */
    int64_t YPoint;     /* y position on the input image, input pixels */
    int64_t Angle;      /* skew angle in 1/128 degree, truncated toward zero */
} DocumentRecord;       /* 48 bytes */

#pragma pack(push, 1)

/* The parameter and result record of every image function (269 bytes). */
typedef struct NIDATA {
    uint8_t  Reserved0[4];            /*   0 */
    char     VIDPID[24];              /*   4 "vid_XXXX&pid_XXXX" */
    struct {
        uint8_t  ScanType;            /*  28 */
        uint8_t  ScanMode;            /*  29 ColorMode, bit 7 JPEGACCESS */
        uint8_t  BitsPerPixel;        /*  30 */
        uint8_t  Channels;            /*  31 */
        uint16_t x;                   /*  32 */
        uint16_t y;                   /*  34 */
        uint32_t Pixel;               /*  36 */
        uint32_t Line;                /*  40 */
        uint16_t CurPages;            /*  44 */
        uint16_t Reserved46;          /*  46 copied, never interpreted */
        uint16_t XRes;                /*  48 */
        uint16_t YRes;                /*  50 */
        uint32_t BytesPerLine;        /*  52 at least (Pixel * BitsPerPixel + 7) / 8: shorter rows are refused (QS_ILLEGALDATA) */
        uint8_t  Reserved56;          /*  56 */
        uint8_t  BackgroundColor;     /*  57 */
        uint8_t  Reserved58[4];       /*  58 */
        uint8_t  BackgroundFlags;     /*  62 */
        uint8_t  Reserved63;          /*  63 */
    } InImage;
    struct {
        uint16_t OutMode;             /*  64 */
        uint8_t  ACThreshold;         /*  66 */
        uint16_t Option;              /*  67 */
        struct {
            uint8_t  Mode;            /*  69 */
            uint8_t  AdvDrop;         /*  70 */
            uint8_t  ColorFilter;     /*  71 */
            uint8_t  DropThreshold;   /*  72 */
            uint16_t BytesPerLine;    /*  73 */
            uint8_t  Background;      /*  75 */
            uint8_t  Threshold;       /*  76 */
            int8_t   DynamicLevel;    /*  77 */
            uint8_t  Reserved78[19];  /*  78 */
            uint8_t  Compression;     /*  97 */
            uint8_t  RDropValue;      /*  98 */
            uint8_t  GDropValue;      /*  99 */
            uint8_t  BDropValue;      /* 100 */
            uint8_t  DropTolerance;   /* 101 */
            uint8_t  G4SizeHighByte;  /* 102 */
            uint8_t  G4SizeMedianByte;/* 103 */
            uint8_t  G4SizeLowByte;   /* 104 */
        } BW;
        struct {
            uint8_t  Mode;            /* 105 */
            uint8_t  AdvDrop;         /* 106 */
            uint8_t  ColorFilter;     /* 107 */
            uint8_t  DropThreshold;   /* 108 */
            uint8_t  BackgroundLevel; /* 109 */
            uint8_t  FillValue;       /* 110 */
            uint8_t  Compression;     /* 111 */
            uint8_t  Reserved112[9];  /* 112 */
            uint8_t  JpegQuality;     /* 121 */
            uint8_t  RDropValue;      /* 122 */
            uint8_t  GDropValue;      /* 123 */
            uint8_t  BDropValue;      /* 124 */
            uint8_t  DropTolerance;   /* 125 */
            uint8_t  Reserved126[13]; /* 126 */
        } Gray;
        uint8_t  FillColor[3];        /* 139 red, green, blue */
        uint8_t  Reserved142[35];     /* 142 */
        struct {
            uint8_t  Compression;     /* 177 */
            uint8_t  JpegQuality;     /* 178 */
        } Color;
        uint8_t  Reserved179[2];      /* 179 */
        uint8_t  Merge2Side;          /* 181 */
        uint8_t  Reserved182;         /* 182 */
        uint8_t  AutoCrop;            /* 183 */
        uint8_t  Rotate;              /* 184 */
        uint32_t ImageWidth;          /* 185 */
        uint32_t ImageHeight;         /* 189 */
        uint32_t RefBlankSize;        /* 193 */
        uint8_t  BlankOption;         /* 197 */
        uint8_t  BlankThreshold;      /* 198 */
        uint8_t  Reserved199;         /* 199 */
        uint8_t  JpegImageId;         /* 200 */
        uint8_t  BGPOption;           /* 201 */
        uint8_t  FilterType;          /* 202 */
        uint8_t  FilterLevel;         /* 203 */
        uint8_t  EdgeCleanup;         /* 204 */
        struct {
            uint16_t Left, Top, Right, Bottom;
        } Edge;                       /* 205 */
        struct {
            int16_t Left, Top, Right, Bottom;
        } CropAdjust;                 /* 213 */
        int8_t   DespeckleFlag;       /* 221 */
        uint8_t  DespeckleSize;       /* 222 */
        uint8_t  DespeckleLevel;      /* 223 */
        uint8_t  AOMode;              /* 224 */
        struct {
            uint16_t AreaLeft, AreaTop, AreaRight, AreaBottom;
        } AOArea;                     /* 225 */
        struct {
            uint16_t JPEGDecodePosY;  /* 233 */
            uint16_t JPEGDecodeLines; /* 235 multiple of 16 */
        } Jpeg;
        uint8_t  LineTypeBeRemoved;   /* 237 */
        int16_t  LinePixelLengthIn300dpi; /* 238 */
        uint8_t  BadPixelFlags;       /* 240 */
        uint8_t  Reserved241[28];     /* 241 */
    } OutImage;
} NIDATA;

/* Optional document-info record of the crop-deskew exports. */
typedef struct DOCINFO {
    float    SkewedAngle;     /* offset 0: skew angle of the page side, degrees */
    uint16_t BadPixelsCount;  /* offset 4: bad pixels found by the engine; 0 if none */
} DOCINFO;                    /* 6 bytes */

/* One band of a page given as a list of bands; an array of these records
 * (all bands sharing one stride, InImage.BytesPerLine) is a MULTIBANDIMAGE. */
typedef struct MULTIBANDIMAGE {
    unsigned char *pBand;     /* offset 0:  address of the band's first line */
    int32_t        Lines;     /* offset 8:  number of lines in the band (must be >= 1) */
    uint8_t        Reserved[64]; /* offset 12: not read by the library */
} MULTIBANDIMAGE;             /* 76 bytes */

/* One RGB triplet of a drop-colour list. */
typedef struct DROPCOLORRGB {
    uint8_t R;
    uint8_t G;
    uint8_t B;
} DROPCOLORRGB;               /* 3 bytes */

/* Drop-colour list of AdvColorDrop2 / AdvColorDrop2_IR: up to five RGB
 * triplets read in order; the triplet (255, 255, 255) ends the list (an
 * unused tail should be filled with 255). */
typedef struct DROPCOLORLIST {
    DROPCOLORRGB Color[5];
} DROPCOLORLIST;              /* 15 bytes */

/* One colour of a custom colour dropout. */
typedef struct DROPCOLOR {
    uint8_t Drop_R;           /* offset 0: red of the colour to drop */
    uint8_t Drop_G;           /* offset 1: green */
    uint8_t Drop_B;           /* offset 2: blue */
    uint8_t Tolerance;        /* offset 3: width of the colour box */
    uint8_t BackgroundLevel;  /* offset 4: white point of this colour's gray pass */
    uint8_t Reserved[64];     /* offset 5..68: not read or written */
} DROPCOLOR;                  /* 69 bytes; arrays have a 69-byte stride */

/* Custom colour list of AdvColorDrop3. */
typedef struct CUSTOMCOLORSTRUCTURE {
    DROPCOLOR *DropColor;     /* offset 0: first of DropNum consecutive DROPCOLOR */
    uint8_t    DropNum;       /* offset 8: number of colours, 1 to 3 (0 none) */
    uint8_t    Reserved[512]; /* offset 9..520: not read */
} CUSTOMCOLORSTRUCTURE;       /* 521 bytes */

/* Parameters of ImageMagnification. */
typedef struct IMPARAM {
    uint16_t AlgorithmID;     /* offset 0: 1 = ADF, 2 = flatbed */
    uint16_t Reserved;        /* offset 2: not read (passed on) */
    uint16_t Resolution;      /* offset 4: dpi of the image */
    uint16_t ImgSide;         /* offset 6: side (logged only) */
} IMPARAM;                    /* 8 bytes */

/* Parameters of ImageMagnificationProofread: only byte 8 and bytes 11-12 are
 * read. */
typedef struct IMPROOFREADPARAM {
    uint8_t  Reserved0[8];    /* offset 0..7: not read */
    uint8_t  ChartType;       /* offset 8: chart type, 1 or 2 */
    uint8_t  Reserved9[2];    /* offset 9..10: not read */
    uint16_t Resolution;      /* offset 11: resolution in dpi */
} IMPROOFREADPARAM;           /* 13 bytes */

/* EXIF texts written by JpegEncoderEXIF and read by JpegDecoderEXIF. */
typedef struct EXIFImageInfo {
    char Software[256];       /* offset 0: EXIF tag 305; zero-terminated unless all 256 bytes used */
    char Artist[256];         /* offset 256: EXIF tag 315; same rule */
} EXIFImageInfo;              /* 512 bytes */

/* One punch-hole box: inclusive corners in input-image pixels. */
typedef struct PunchHoleBox {
    int32_t Left;             /* x0 */
    int32_t Top;              /* y0 */
    int32_t Right;            /* x1 */
    int32_t Bottom;           /* y1 */
} PunchHoleBox;               /* 16 bytes */

/* One double punch hole: two boxes. */
typedef struct PunchHoleDoubleBox {
    PunchHoleBox First;
    PunchHoleBox Second;
} PunchHoleDoubleBox;         /* 32 bytes */

/* Hole list filled by PunchHoleDetection, consumed by PunchHoleRepair; each
 * array is allocated by the library with room for 384 entries and released
 * with FreeMemory (or by a successful PunchHoleRepair). */
typedef struct PunchHoleInfo {
    PunchHoleBox       *pSquareHoles;   /* offset 0  */
    PunchHoleBox       *pCircleHoles;   /* offset 8  */
    PunchHoleBox       *pEllipseHoles;  /* offset 16 */
    PunchHoleDoubleBox *pDoubleHoles;   /* offset 24 */
    int32_t             SquareNum;      /* offset 32 */
    int32_t             CircleNum;      /* offset 36 */
    int32_t             EllipseNum;     /* offset 40 */
    int32_t             DoubleNum;      /* offset 44 */
} PunchHoleInfo;              /* 48 bytes */

/* Search request of BarcodeDetection. */
typedef struct BarcodeParam {
    int32_t X;                /* offset 0:  left edge of the search rectangle */
    int32_t Y;                /* offset 4:  top edge */
    int32_t Pixel;            /* offset 8:  width, -1 = no limit */
    int32_t Line;             /* offset 12: height, -1 = no limit */
    int32_t Type;             /* offset 16: barcode type, passed to the recogniser */
    int32_t Param;            /* offset 20: passed on, logged */
} BarcodeParam;               /* 24 bytes */
typedef BarcodeParam BarcodeRequest;

/* One barcode found. */
typedef struct BarcodeResultItem {
    int32_t x;                /* offset 0  */
    int32_t y;                /* offset 4  */
    int32_t width;            /* offset 8  */
    int32_t height;           /* offset 12 */
    int32_t type;             /* offset 16 */
    char   *text;             /* offset 20: zero-terminated, own AllocateMemory block */
} BarcodeResultItem;          /* 28 bytes */

/* Result block of BarcodeDetection: a count followed by Count records; the
 * block and every text are released by the caller with FreeMemory. */
typedef struct BarcodeResult {
    int32_t           Count;  /* offset 0 */
    BarcodeResultItem Item[]; /* offset 4: Count records */
} BarcodeResult;              /* 4 + 28 x Count bytes */

/* One value read from a machine-readable zone. */
typedef struct MRDRESULTFIELD {
    uint32_t FieldId;         /* offset 0: 101..109 passport, 201..208 visa, 301..310 ID card */
    uint32_t Length;          /* offset 4: characters, without the terminating zero */
    char    *pText;           /* offset 8: value inside the text buffer */
} MRDRESULTFIELD;             /* 16 bytes */

/* One name part with its variants. */
typedef struct MRDRESULTNAME {
    uint32_t        VariantCount;   /* offset 0 */
    MRDRESULTFIELD *pFirstVariant;  /* offset 4 */
} MRDRESULTNAME;              /* 12 bytes */

/* One field slot of MRDRESULT. */
typedef struct MRDRESULTSLOT {
    uint32_t Count;           /* offset 0: values read (slot 0: name parts) */
    void    *pFirst;          /* offset 4: first MRDRESULTFIELD (slot 0: first MRDRESULTNAME) */
} MRDRESULTSLOT;              /* 12 bytes */

/* Result record of MachineReadableDetection; released with
 * MachineReadableDetectionFreeMemory. */
typedef struct MRDRESULT {
    uint8_t         CallerByte;   /* offset 0: never written; 1 requests the optional step */
    uint8_t         Reserved[12]; /* offset 1..12 */
    uint32_t        FormCode;     /* offset 13: 6001 passport, 6002/6003 visa, 6004 ID card, 0 clear */
    MRDRESULTSLOT   Slot[11];     /* offset 17..148: slot k at 17 + 12k */
    MRDRESULTFIELD *pFields;      /* offset 149: descriptor array */
    MRDRESULTNAME  *pNames;       /* offset 157: name-part array */
    char           *pTextBuffer;  /* offset 165: text buffer */
} MRDRESULT;                  /* 173 bytes */

#pragma pack(pop)

#define QX_STATIC_ASSERT(c, m) typedef char qx_static_assert_##m[(c) ? 1 : -1]
QX_STATIC_ASSERT(sizeof(NIDATA) == 269, nidata_size);
QX_STATIC_ASSERT(offsetof(NIDATA, InImage) == 28, inimage_offset);
QX_STATIC_ASSERT(offsetof(NIDATA, OutImage) == 64, outimage_offset);

#ifdef __cplusplus
}
#endif

#endif /* QUENDERLUX_TYPES_H */
