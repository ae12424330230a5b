// JSON output shared by the probe and the inspector: a writer of one JSON value, and its string form of UTF-16
// text as UTF-8, with unpaired surrogates kept as \uXXXX escapes (still valid JSON) so that a test sees text exactly
// as Windows holds it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace json_text {

inline void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline void AppendEscapeU(std::string& out, unsigned unit) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

inline void AppendJsonString(std::string& out, const wchar_t* p, std::size_t n) {
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        // Masking to 16 bits keeps the range tests below valid even where wchar_t is wider or
        // signed.
        const unsigned u = static_cast<unsigned>(p[i]) & 0xFFFF;
        if (u == '"') {
            out += "\\\"";
        } else if (u == '\\') {
            out += "\\\\";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            AppendEscapeU(out, u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && (static_cast<unsigned>(p[i + 1]) & 0xFC00) == 0xDC00) {
            const unsigned low = static_cast<unsigned>(p[i + 1]) & 0xFFFF;
            // Each half carries 10 bits above a base of 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low half, which the next pass would otherwise escape as unpaired.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendEscapeU(out, u);
        } else {
            AppendUtf8(out, u);
        }
    }
    out += '"';
}

// Builds one JSON value. Keys written by these programs are ASCII literals; text values are UTF-16.
class JsonWriter {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(const char* pszKey) {
        Prefix();
        m_str += '"';
        // Copied without escaping, so the key must hold no quote, backslash or control character.
        m_str += pszKey;
        m_str += "\":";
        m_bAfterKey = true;
    }
    void Key(const std::wstring& strKey) {
        Prefix();
        AppendJsonString(m_str, strKey.data(), strKey.size());
        m_str += ':';
        m_bAfterKey = true;
    }
    void String(const wchar_t* p, size_t n) {
        Prefix();
        AppendJsonString(m_str, p, n);
    }
    void String(const std::wstring& str) { String(str.data(), str.size()); }
    void Ascii(const char* psz) {
        Prefix();
        m_str += '"';
        m_str += psz;
        m_str += '"';
    }
    void Null() {
        Prefix();
        m_str += "null";
    }
    void Bool(bool b) {
        Prefix();
        m_str += b ? "true" : "false";
    }
    void Number(long long llValue) {
        Prefix();
        if (llValue < 0) {
            m_str += '-';
            // Negating as unsigned also covers the smallest long long, whose magnitude doesn't fit
            // the signed type; -5 becomes 5.
            AppendUnsigned(0ULL - static_cast<unsigned long long>(llValue));
        } else {
            AppendUnsigned(static_cast<unsigned long long>(llValue));
        }
    }
    void Unsigned(unsigned long long ullValue) {
        Prefix();
        AppendUnsigned(ullValue);
    }
    // A complete value written by another writer.
    void Raw(const std::string& str) {
        // The text goes in unchecked and counts as one item, so an empty string would still leave
        // a comma behind.
        Prefix();
        m_str += str;
    }
    const std::string& Text() const { return m_str; }

private:
    void Open(char ch) {
        // Runs before the push, so the new container counts as an item of its parent.
        Prefix();
        m_str += ch;
        m_vecHasItem.push_back(false);
    }
    void Close(char ch) {
        m_str += ch;
        if (!m_vecHasItem.empty()) m_vecHasItem.pop_back();
    }
    // In an array, 1 then 2 gives "1,2": the first finds false and sets it, the second finds true
    // and adds the comma. In an object the key takes the comma, and its value only clears the
    // flag.
    void Prefix() {
        if (m_bAfterKey) {
            m_bAfterKey = false;
            return;
        }
        if (!m_vecHasItem.empty()) {
            if (m_vecHasItem.back()) m_str += ',';
            m_vecHasItem.back() = true;
        }
    }
    void AppendUnsigned(unsigned long long ullValue) {
        // The largest 64-bit value has 20 digits, so 24 is enough; digits fill from the end, and
        // do-while makes 0 print "0".
        char sz[24];
        size_t nPos = sizeof(sz);
        do {
            sz[--nPos] = static_cast<char>('0' + ullValue % 10);
            ullValue /= 10;
        } while (ullValue != 0 && nPos > 0);
        m_str.append(sz + nPos, sizeof(sz) - nPos);
    }

    std::string m_str;
    // One entry per open container, innermost last: whether it already holds an item.
    std::vector<bool> m_vecHasItem;
    bool m_bAfterKey = false;
};

}  // namespace json_text
