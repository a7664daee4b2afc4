/*
 * MRDTransform.cpp - the field readings of a detection written into the
 * caller's result record.
 *
 * One walk over the fields of the form serves both passes: the first counts
 * the values and text bytes, the second, with the arrays allocated at their
 * exact sizes, writes one descriptor and one zero-terminated text per value
 * and fills the record's slots.
 */
#include <cstring>

#include "recognition/MRDLib.h"

static constexpr const char kLogSource[] = "MRDMain";

namespace {

// `values` and `chars` are counts in the first pass and write positions in the second. They
// advance the same way in both, so arrays sized by the first pass fit the second exactly.
struct Writer {
    bool emit = false;
    int64_t values = 0, chars = 0;
    MRDRESULTFIELD *fields = nullptr;
    char *text = nullptr;
    MRDRESULTNAME *names = nullptr;
    MRDRESULT *result = nullptr;

    MRDRESULTFIELD *Next() const { return fields ? fields + values : nullptr; }
    // Appends one value of `len` characters produced by `charAt`.
    template <typename CharAt>
    void Value(uint32_t id, int32_t len, CharAt charAt) {
        if (emit) {
            // The earlier values have left one terminator each behind their characters: after two
            // values of 3 and 9 characters the third begins at 14.
            char *t = text + chars + values;
            for (int32_t k = 0; k < len; ++k) t[k] = charAt(k);
            t[len] = 0;
            MRDRESULTFIELD &d = fields[values];
            d.FieldId = id;
            d.Length = static_cast<uint32_t>(len);
            d.pText = t;
        }
        ++values;
        chars += len;
    }
    // A slot is a run of consecutive descriptors, so `first` must be taken from Next before its
    // values are appended. With no values the slot is left untouched.
    void Slot(int32_t slot, int64_t count, MRDRESULTFIELD *first) const {
        if (!emit || count <= 0) return;
        result->Slot[slot].Count = static_cast<uint32_t>(count);
        result->Slot[slot].pFirst = first;
    }
};

// A valid field gives its best characters, a unique one its first candidate reading, and an
// undecided one a value per candidate. Without candidates an invalid field adds nothing and its
// slot stays as it was. `n` shortens a field whose length depends on the form.
template <int32_t N>
void Field(Writer &w, uint32_t id, int32_t slot, const MRDFIELD<N> &f, int32_t n = N) {
    MRDRESULTFIELD *first = w.Next();
    const int64_t before = w.values;
    if (f.valid) {
        w.Value(id, n, [&](int32_t k) { return f.cell[k].best; });
    } else if (f.unique && f.candidates && f.candCount > 0) {
        w.Value(id, n, [&](int32_t k) { return f.candidates[k].ch; });
    } else if (f.candidates) {
        // Candidates lie row after row with n characters each: for n = 9, character 4 of candidate
        // 2 is entry 22.
        for (int32_t i = 0; i < f.candCount; ++i)
            w.Value(id, n, [&](int32_t k) { return f.candidates[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(k)].ch; });
    }
    w.Slot(slot, w.values - before, first);
}

void Sex(Writer &w, uint32_t id, const MRDCHARINFO &sex, uint8_t valid) {
    if (!valid) return;
    MRDRESULTFIELD *first = w.Next();
    w.Value(id, 1, [&](int32_t) { return sex.best; });
    w.Slot(3, 1, first);
}

// Variants of every name part: the first position changes fastest.
void Names(Writer &w, uint32_t id, const MRDNAMEPART *parts, int32_t count) {
    if (count < 1) return;
    // Slot 0 differs from the others: it points to one MRDRESULTNAME per name part, and those
    // records point on to the descriptors.
    if (w.emit) {
        w.result->pNames = w.names;
        w.Slot(0, count, nullptr);
        w.result->Slot[0].pFirst = w.names;
    }
    for (int32_t k = 0; k < count; ++k) {
        const MRDNAMEPART &p = parts[k];
        MRDRESULTFIELD *first = w.Next();
        uint64_t variants = 1;
        // Multiplying stops once the limit is passed, so the product can't overflow. A position
        // without candidates makes it 0, and the part then lists no reading.
        for (int32_t j = 0; j < p.length && variants <= MRD_MAX_READINGS; ++j)
            variants *= static_cast<uint64_t>(p.first[j].candCount > 0 ? p.first[j].candCount : 0);
        // An empty part still counts as one value, an empty text, so that it is present in the
        // result.
        if (p.length < 1) {
            w.Value(id, 0, [](int32_t) { return '\0'; });
            variants = 1;
        } else if (variants > MRD_MAX_READINGS) {
            variants = 0;   // too many readings to list
        } else {
            for (uint64_t a = 0; a < variants; ++a)
                w.Value(id, p.length, [&](int32_t j) {
                    // `a` is split like a number with mixed bases. With 2, 1 and 3 candidates
                    // there are 6 variants, and a = 3 takes candidate 1, then 0, then 3 / 2 % 3 =
                    // 1.
                    uint64_t d = 1;
                    for (int32_t i = 0; i < j; ++i) d *= static_cast<uint64_t>(p.first[i].candCount);
                    const auto m = static_cast<uint64_t>(p.first[j].candCount);
                    return p.first[j].candChar[m == 1 ? 0 : (a / d) % m];
                });
        }
        if (w.emit) w.names[k] = MRDRESULTNAME{static_cast<uint32_t>(variants), first};
    }
}

template <int32_t N>
char Pick(const MRDFIELD<N> &f, int32_t index, int32_t k) {
    // A negative or too large index, or a field without candidates, falls back to the best
    // characters of the cells.
    if (index < 0 || f.candidates == nullptr || index >= f.candCount) return f.cell[k].best;
    return f.candidates[static_cast<size_t>(index) * N + static_cast<size_t>(k)].ch;
}

// Depends on `info` alone, so two walks over an unchanged record append the same values in the
// same order. MRDInfoTransform relies on that for its array sizes.
void Walk(const MRDINFO &info, Writer &w) {
    if (info.form == MRD_FORM_PASSPORT) {
        const MRDPASSPORT &p = info.passport;
        Field(w, 101, 5, p.state);
        Names(w, 102, p.namePart, p.namePartCount);
        Field(w, 103, 1, p.number);
        Field(w, 104, 6, p.nationality);
        Field(w, 105, 2, p.birth);
        Sex(w, 106, p.sex, p.sexValid);
        Field(w, 107, 4, p.expiry);
        Field(w, 108, 8, p.personal);
        MRDRESULTFIELD *first = w.Next();
        const int32_t combos = p.combinationCount < MRD_MAX_COMBINATIONS ? p.combinationCount : MRD_MAX_COMBINATIONS;
        for (int32_t c = 0; c < combos; ++c) {
            const int32_t *ix = p.combination[c].index;
            // Puts the second line of the passport together from one candidate per field, with the
            // check characters between them. For k = 24 the expiry field gives its character 24 -
            // 21 = 3, from candidate ix[3].
            w.Value(109, 44, [&](int32_t k) {
                if (k < 9) return Pick(p.number, ix[0], k);
                if (k == 9) return p.number.check.best;
                if (k < 13) return Pick(p.nationality, ix[1], k - 10);
                if (k < 19) return Pick(p.birth, ix[2], k - 13);
                if (k == 19) return p.birth.check.best;
                if (k == 20) return p.sex.best;
                if (k < 27) return Pick(p.expiry, ix[3], k - 21);
                if (k == 27) return p.expiry.check.best;
                if (k < 42) return Pick(p.personal, ix[4], k - 28);
                return k == 42 ? p.personal.check.best : p.composite.best;
            });
        }
        w.Slot(10, combos, first);
    } else if (info.form == MRD_FORM_VISA_A || info.form == MRD_FORM_VISA_B) {
        const MRDVISA &v = info.visa;
        Field(w, 201, 5, v.state);
        Names(w, 202, v.namePart, v.namePartCount);
        Field(w, 203, 1, v.number);
        Field(w, 204, 6, v.nationality);
        Field(w, 205, 2, v.birth);
        Sex(w, 206, v.sex, v.sexValid);
        Field(w, 207, 4, v.expiry);
        Field(w, 208, 8, v.optional, info.visaOptionalLength == 8 ? 8 : 16);
    } else if (info.form == MRD_FORM_CARD) {
        const MRDCARD &c = info.card;
        Field(w, 301, 5, c.state);
        Field(w, 302, 9, c.number);
        Field(w, 303, 7, c.optional1);
        Field(w, 304, 2, c.birth);
        Sex(w, 305, c.sex, c.sexValid);
        Field(w, 306, 4, c.expiry);
        Field(w, 307, 6, c.nationality);
        Field(w, 308, 8, c.optional2);
        MRDRESULTFIELD *first = w.Next();
        const int32_t combos = c.combinationCount < MRD_MAX_COMBINATIONS ? c.combinationCount : MRD_MAX_COMBINATIONS;
        for (int32_t n = 0; n < combos; ++n) {
            const int32_t *ix = c.combination[n].index;
            // Same scheme for the 30 places of the card line: k = 20 is character 2 of optional2,
            // and the last place holds the composite check.
            w.Value(309, 30, [&](int32_t k) {
                if (k < 6) return Pick(c.birth, ix[0], k);
                if (k == 6) return c.birth.check.best;
                if (k == 7) return c.sex.best;
                if (k < 14) return Pick(c.expiry, ix[1], k - 8);
                if (k == 14) return c.expiry.check.best;
                if (k < 18) return Pick(c.nationality, ix[2], k - 15);
                if (k < 29) return Pick(c.optional2, ix[3], k - 18);
                return c.composite.best;
            });
        }
        w.Slot(10, combos, first);
        Names(w, 310, c.namePart, c.namePartCount);
    }
}

// Has to agree with the counts that Walk hands to Names, because Names writes that many entries
// into an array of this size.
int32_t NamePartCount(const MRDINFO &info) {
    if (info.form == MRD_FORM_PASSPORT) return info.passport.namePartCount;
    if (info.form == MRD_FORM_VISA_A || info.form == MRD_FORM_VISA_B) return info.visa.namePartCount;
    if (info.form == MRD_FORM_CARD) return info.card.namePartCount;
    return 0;
}

}  // namespace

int32_t MRDInfoSize(MRDINFO *info) {
    if (info == nullptr) return 0;
    Writer w;
    // A default Writer has emit false, so this walk only counts. The text needs one byte more per
    // value for its terminator.
    Walk(*info, w);
    const int64_t size = w.chars + w.values;
    info->textSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    info->valueCount = w.values > INT32_MAX ? INT32_MAX : static_cast<int32_t>(w.values);
    return 0;
}

int32_t MRDInfoTransform(MRDINFO &info, MRDRESULT *pResult) {
    if (pResult == nullptr) return MRD_ERR_MEMORY;
    MRDInfoSize(&info);
    pResult->FormCode = static_cast<uint32_t>(info.form);
    Writer w;
    w.emit = true;
    w.result = pResult;
    w.text = static_cast<char *>(AllocateMemory(nullptr, static_cast<size_t>(info.textSize), QXMEM_ZERO));
    w.fields = static_cast<MRDRESULTFIELD *>(
        AllocateMemory(nullptr, static_cast<size_t>(info.valueCount) * sizeof(MRDRESULTFIELD), QXMEM_ZERO));
    const int32_t parts = NamePartCount(info);
    if (w.text != nullptr && w.fields != nullptr && parts >= 1)
        w.names = static_cast<MRDRESULTNAME *>(
            AllocateMemory(nullptr, static_cast<size_t>(parts) * sizeof(MRDRESULTNAME), QXMEM_ZERO));
    if (w.text == nullptr || w.fields == nullptr || (parts >= 1 && w.names == nullptr)) {
        FreeMemory(w.text);
        FreeMemory(w.fields);
        FreeMemory(w.names);
        memset(reinterpret_cast<uint8_t *>(pResult) + 1, 0, sizeof(MRDRESULT) - 1);
        MRDLOG("Error! Allocate memory fail.\n");
        return MRD_ERR_MEMORY;
    }
    // The record now holds the two arrays, and Names adds pNames during the walk; releasing them
    // is left to the holder of the record.
    pResult->pTextBuffer = w.text;
    pResult->pFields = w.fields;
    Walk(info, w);
    return 0;
}
