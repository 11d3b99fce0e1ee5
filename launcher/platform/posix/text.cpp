// POSIX: the locale's character set, the core's encoding, and conversions to and from UTF-16.
#include "../platform.h"
#include "text.h"

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>
#include <langinfo.h>

namespace kestrel::platform {

namespace {

// True where the launcher's own texts are UTF-8 as they stand (an ASCII or a UTF-8 locale), so
// that neither they nor a box's text need a converter.
bool textsStayUtf8 = true;
// State that other threads read is never destroyed: a forwarding worker or the uncaught-exception
// report may still convert and show text while the main thread runs exit's destructors.
std::string& codeset = *new std::string("ANSI_X3.4-1968");

} // namespace

void initialize() {
    std::setlocale(LC_CTYPE, "");
    const char* name = nl_langinfo(CODESET);
    codeset = name != nullptr && *name != '\0' ? name : "ANSI_X3.4-1968";
    textsStayUtf8 = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
                    codeset == "UTF-8" || codeset == "utf8";
}

// ---- character sets ---------------------------------------------------------------------------

namespace {

// One conversion through iconv: writes what fits into out (capacity bytes; out may be null) and
// counts the bytes the whole conversion needs.
class Conversion {
public:
    Conversion(const char* to, const char* from, char* out, std::size_t capacity)
        : cd_(iconv_open(to, from)), out_(out), capacity_(capacity) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    ~Conversion() {
        if (opened()) iconv_close(cd_);
    }

    bool opened() const { return cd_ != iconv_t(-1); }

    // Converts from `in` on, advancing it; false where the input cannot be converted (invalid,
    // cut, or a character the target lacks), `in` then pointing there.
    bool convert(const char*& in, std::size_t& left) {
        while (left > 0) {
            char* dst = scratch_;
            std::size_t dstLeft = sizeof scratch_;
            const std::size_t r = iconv(cd_, const_cast<char**>(&in), &left, &dst, &dstLeft);
            put(scratch_, sizeof scratch_ - dstLeft);
            if (r == std::size_t(-1) && errno != E2BIG) return false;
        }
        return true;
    }

    void put(const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++total_)
            if (out_ != nullptr && total_ < capacity_) out_[total_] = bytes[i];
    }

    // Ends in the initial shift state; returns the bytes the whole conversion needs.
    std::size_t finish() {
        char* dst = scratch_;
        std::size_t dstLeft = sizeof scratch_;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        put(scratch_, sizeof scratch_ - dstLeft);
        return total_;
    }

private:
    iconv_t cd_;
    char* out_;
    std::size_t capacity_;
    std::size_t total_ = 0;
    char scratch_[256];
};

const char* const utf16 = "UTF-16LE";
const char16_t replacementCharacter = 0xFFFD;

// Text in character set `from` to UTF-16 (units, as textToUtf16); each byte that cannot be
// converted becomes U+FFFD.
std::size_t toUtf16(const char* from, const char* text, std::size_t length, char16_t* out,
                    std::size_t capacity) {
    Conversion c(utf16, from, reinterpret_cast<char*>(out), out != nullptr ? capacity * 2 : 0);
    if (!c.opened()) return 0;
    while (!c.convert(text, length)) {
        c.put(reinterpret_cast<const char*>(&replacementCharacter), 2);
        ++text;
        --length;
    }
    return c.finish() / 2;
}

// UTF-16 text to character set `to` (bytes, as utf16ToText). An unpaired surrogate reads as
// U+FFFD; each character the set lacks becomes '?'.
std::size_t fromUtf16(const char* to, const char16_t* text, std::size_t length, char* out,
                      std::size_t capacity) {
    Conversion c(to, utf16, out, capacity);
    if (!c.opened()) return 0;
    const char* in = reinterpret_cast<const char*>(text);
    std::size_t left = length * 2;
    while (!c.convert(in, left)) {
        const std::size_t at = length - left / 2;
        const char16_t u = text[at];
        const bool pair =
            u >= 0xD800 && u <= 0xDBFF && at + 1 < length && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
        const bool unpaired = !pair && u >= 0xD800 && u <= 0xDFFF;
        const char* replacement = reinterpret_cast<const char*>(&replacementCharacter);
        std::size_t replacementLeft = 2;
        if (!unpaired || !c.convert(replacement, replacementLeft)) c.put("?", 1);
        const std::size_t skip = pair ? 4 : 2;
        in += skip;
        left -= skip;
    }
    return c.finish();
}

// Whole text from one character set to another, each character the target lacks becoming '?'.
std::string recode(const char* to, const char* from, const char* text) {
    const std::size_t length = std::strlen(text);
    std::vector<char16_t> units(toUtf16(from, text, length, nullptr, 0));
    toUtf16(from, text, length, units.data(), units.size());
    std::string out(fromUtf16(to, units.data(), units.size(), nullptr, 0), '\0');
    fromUtf16(to, units.data(), units.size(), out.data(), out.size());
    return out;
}

} // namespace

std::string fromUtf8(const char* text) {
    return textsStayUtf8 ? text : recode(codeset.c_str(), "UTF-8", text);
}

std::size_t textToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t cap) {
    return toUtf16(codeset.c_str(), text, length, out, cap);
}

std::size_t utf16ToText(const char16_t* text, std::size_t length, char* out, std::size_t cap) {
    return fromUtf16(codeset.c_str(), text, length, out, cap);
}

std::string posix::toUtf8(const char* text) {
    return textsStayUtf8 ? text : recode("UTF-8", codeset.c_str(), text);
}

} // namespace kestrel::platform
