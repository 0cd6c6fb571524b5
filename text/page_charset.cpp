// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/page_charset.h"

#include <algorithm>
#include <optional>
#include <string>

#include "text/ascii.h"
#include "text/bytes.h"
#include "text/codepage.h"

namespace linkmill {

namespace {

// One row of kLabels: a lower-case label as pages and headers write it, and the WHATWG name it
// stands for; EncodingForLabel hands out the second field, a view of static storage that stays
// valid after the call.
struct Label {
  std::string_view label;
  std::string_view encoding;
};

// The labels of the encodings a page we read is likely to be in, as the
// WHATWG encoding standard lists them.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"chinese", "GBK"},
    {"csgb2312", "GBK"},
    {"csiso58gb231280", "GBK"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"iso-ir-58", "GBK"},
    {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"cn-big5", "Big5"},
    {"csbig5", "Big5"},
    {"x-x-big5", "Big5"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"csshiftjis", "Shift_JIS"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"cseuckr", "EUC-KR"},
    {"csksc56011987", "EUC-KR"},
    {"euc-kr", "EUC-KR"},
    {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"windows-949", "EUC-KR"},
    {"x-user-defined", "x-user-defined"},
};

// The name glibc's iconv knows each encoding by, beyond those kept as bytes
// (GBK, gb18030) and UTF-8, which the code-page layer reads itself. The
// WHATWG encodings are the Windows code pages where the two differ.
const char* IconvName(std::string_view encoding) {
  // Gives nullptr for UTF-8, GBK, gb18030, x-user-defined, the empty name and any unknown name;
  // BodyAsGbk takes nullptr (UTF-8 apart) as the sign to keep the bytes as they are.
  if (encoding == "UTF-16LE") return "UTF-16LE";
  if (encoding == "UTF-16BE") return "UTF-16BE";
  if (encoding == "Big5") return "BIG5-HKSCS";
  if (encoding == "windows-1252") return "CP1252";
  if (encoding == "windows-1251") return "CP1251";
  if (encoding == "Shift_JIS") return "CP932";
  if (encoding == "EUC-JP") return "EUC-JP";
  if (encoding == "EUC-KR") return "CP949";
  return nullptr;
}

// The white space of HTML: space, tab, LF, FF and CR; vertical tab is not among them.
bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The copy always has the length of s, so an offset found in it indexes s too, which
// CharsetInContent relies on.
std::string Lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiLower(c); });
  return out;
}

// Only narrows the view, never copies: the result points into the caller's bytes.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The value behind the first "charset" followed by "=" in a meta's content
// attribute: quoted (only when the quote is closed) or up to ";" or white space.
std::optional<std::string_view> CharsetInContent(std::string_view content) {
  // Searched in a lowered copy for case, but values are cut from content itself, so "text/html;
  // Charset = 'UTF-8'" finds "charset" at 11, skips to "=" at 19 and to the quote at 21, and
  // returns "UTF-8".
  const std::string lowered = Lowered(content);
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = lowered.find("charset", at);
    if (found == std::string::npos) return std::nullopt;
    // A "charset" not followed, past white space, by "=" is passed over and the search resumes
    // after it, so "charsetx; charset=gbk" takes the second one.
    at = found + 7;
    while (at < content.size() && IsSpace(content[at])) ++at;
    if (at < content.size() && content[at] == '=') break;
  }
  ++at;
  while (at < content.size() && IsSpace(content[at])) ++at;
  if (at == content.size()) return std::nullopt;
  const char quote = content[at];
  if (quote == '"' || quote == '\'') {
    const std::size_t end = content.find(quote, at + 1);
    // An unclosed quote gives no value at all, not the rest of the text.
    if (end == std::string_view::npos) return std::nullopt;
    return content.substr(at + 1, end - at - 1);
  }
  std::size_t end = at;
  while (end < content.size() && content[end] != ';' && !IsSpace(content[end])) ++end;
  // "charset=;" and a trailing "charset=" name nothing.
  if (end == at) return std::nullopt;
  return content.substr(at, end - at);
}

// A reader of the markup at the start of a page, as the browsers' prescan
// reads it: just enough of tags and attributes to find the metas and to pass
// over what only looks like one.
class Prescan {
 public:
  // Holds a view only: the bytes must outlive the Prescan; Run's result is either a view of
  // kLabels, a literal, or empty.
  explicit Prescan(std::string_view bytes) : s_(bytes) {}

  // One forward pass; the first meta that declares a known encoding ends it, and a comment or tag
  // left open at the end of the bytes ends it with empty.
  std::string_view Run() {
    while (at_ < s_.size()) {
      if (Next("<!--")) {
        // Next has moved past "<!--", so the search starts two bytes back and "<!-->" is closed by
        // its own dashes.
        const std::size_t end = s_.find("-->", at_ - 2);
        if (end == std::string_view::npos) return {};
        at_ = end + 3;
      } else if (NextNoCase("<meta") && at_ < s_.size() && (IsSpace(s_[at_]) || s_[at_] == '/')) {
        // A meta that declares nothing usable does not stop the scan; Meta has moved at_ past its
        // attributes, so the search goes on after it.
        if (const std::string_view found = Meta(); !found.empty()) return found;
      } else if (at_ + 1 < s_.size() && s_[at_] == '<' &&
                 (IsAsciiLetter(static_cast<unsigned char>(s_[at_ + 1])) ||
                  (s_[at_ + 1] == '/' && at_ + 2 < s_.size() &&
                   IsAsciiLetter(static_cast<unsigned char>(s_[at_ + 2]))))) {
        // Another tag: its name, then its attributes, which may hold "<meta".
        at_ = s_.find_first_of(" \t\n\f\r>", at_);
        // A tag name that runs to the end of the bytes leaves nothing to read.
        if (at_ == std::string_view::npos) return {};
        // Reads and drops the tag's attributes, so a "<meta" inside a quoted value is never taken
        // for a tag; at ">" at_ stays on it and the last branch steps over it.
        while (Attribute()) {
        }
      } else if (Next("<!") || Next("</") || Next("<?")) {
        // Doctypes, processing instructions and "</" not followed by a letter are passed over up
        // to the next ">".
        at_ = s_.find('>', at_);
        if (at_ == std::string_view::npos) return {};
        ++at_;
      } else {
        ++at_;
      }
    }
    return {};
  }

 private:
  // A case-sensitive match at at_; at_ moves only on success, so a failed test leaves it for the
  // next branch.
  bool Next(std::string_view what) {
    if (s_.substr(at_, what.size()) != what) return false;
    at_ += what.size();
    return true;
  }

  // what must be in lower case, since only the bytes at at_ are lowered before comparing.
  bool NextNoCase(std::string_view what) {
    if (Lowered(s_.substr(at_, what.size())) != what) return false;
    at_ += what.size();
    return true;
  }

  // One attribute into name_ and value_ (both in lower case); false at the
  // tag's end or the end of the bytes.
  bool Attribute() {
    // name_ is built by appending, so both are emptied for each attribute.
    name_.clear();
    value_.clear();
    while (at_ < s_.size() && (IsSpace(s_[at_]) || s_[at_] == '/')) ++at_;
    // Slashes between attributes are passed over like white space, as in "<meta/charset=gbk>".
    if (at_ >= s_.size() || s_[at_] == '>') return false;
    for (;; ++at_) {
      if (at_ >= s_.size()) return false;
      const char c = s_[at_];
      // An "=" with no name yet is part of the name, so "<meta =x>" gives an attribute named "=x".
      if (c == '=' && !name_.empty()) {
        ++at_;
        break;
      }
      // White space ends the name; when no "=" follows it the attribute has no value and at_ is
      // left on the next attribute's first byte.
      if (IsSpace(c)) {
        while (at_ < s_.size() && IsSpace(s_[at_])) ++at_;
        if (at_ >= s_.size()) return false;
        if (s_[at_] != '=') return true;
        ++at_;
        break;
      }
      // "/" or ">" ends a valueless attribute; at_ stays on it for the next call or for Run.
      if (c == '/' || c == '>') return true;
      name_ += AsciiLower(c);
    }
    while (at_ < s_.size() && IsSpace(s_[at_])) ++at_;
    // An "=" at the very end of the bytes: the attribute is dropped.
    if (at_ >= s_.size()) return false;
    const char quote = s_[at_];
    if (quote == '"' || quote == '\'') {
      const std::size_t end = s_.find(quote, at_ + 1);
      // An unclosed quote: no attribute, and the caller stops reading this tag.
      if (end == std::string_view::npos) return false;
      value_ = Lowered(s_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return true;
    }
    // "name=>": the value stays empty, and the next call sees ">" and ends the tag.
    if (quote == '>') return true;
    while (at_ < s_.size() && !IsSpace(s_[at_]) && s_[at_] != '>') value_ += AsciiLower(s_[at_++]);
    // An unquoted value runs to white space or ">", so "charset=utf-8>" gives "utf-8" with at_ on
    // ">"; reaching the end of the bytes inside it drops it.
    return at_ < s_.size();
  }

  // The attributes of one meta; the encoding it declares, or empty.
  std::string_view Meta() {
    bool seen_http_equiv = false, seen_content = false, seen_charset = false;
    bool got_pragma = false;
    // Empty until an attribute names a charset: true when content named it, which then counts only
    // beside http-equiv="content-type"; false for a charset attribute.
    std::optional<bool> need_pragma;
    std::string_view charset;
    while (Attribute()) {
      if (name_ == "http-equiv" && !seen_http_equiv) {
        seen_http_equiv = true;
        got_pragma = value_ == "content-type";
      } else if (name_ == "content" && !seen_content && !seen_charset) {
        seen_content = true;
        // label views value_, which the next Attribute call clears, so it becomes a view of
        // kLabels at once.
        if (const auto label = CharsetInContent(value_)) {
          charset = EncodingForLabel(*label);
          need_pragma = true;
        }
      } else if (name_ == "charset" && !seen_charset) {
        seen_charset = true;
        charset = EncodingForLabel(value_);
        need_pragma = false;
      }
    }
    // <meta content="text/html; charset=big5"> with no http-equiv declares nothing, and neither
    // does a label kLabels lacks.
    if (!need_pragma || (*need_pragma && !got_pragma) || charset.empty()) return {};
    if (charset == "UTF-16LE" || charset == "UTF-16BE") return "UTF-8";
    // IconvName has no converter for x-user-defined; under windows-1252 the body goes through
    // iconv as CP1252.
    if (charset == "x-user-defined") return "windows-1252";
    return charset;
  }

  std::string_view s_;
  // Never past s_.size() between steps: each find that yields npos returns at once.
  std::size_t at_ = 0;
  std::string name_;
  // name_ and value_ hold the last attribute read, in lower case, until the next Attribute call.
  std::string value_;
};

}  // namespace

std::string_view EncodingForLabel(std::string_view label) {
  // Trimmed of HTML white space and lowered, then searched row by row: " UTF8\n" finds "utf8" and
  // gives "UTF-8".
  const std::string key = Lowered(Trimmed(label));
  for (const Label& l : kLabels) {
    if (l.label == key) return l.encoding;
  }
  return {};
}

std::string_view EncodingOfBom(const ByteBuffer& body) {
  // The two UTF-16 marks differ in their first byte, so neither test can shadow the other.
  if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) return "UTF-8";
  if (body.size() >= 2 && body[0] == 0xFE && body[1] == 0xFF) return "UTF-16BE";
  if (body.size() >= 2 && body[0] == 0xFF && body[1] == 0xFE) return "UTF-16LE";
  return {};
}

std::string_view EncodingOfContentType(std::string_view content_type) {
  // at is the ";" before the next parameter, npos after the last; for "a;b;c", at goes from 1 to
  // 3, then to npos.
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    const std::string_view rest = content_type.substr(at + 1);
    const std::size_t next = rest.find(';');
    const std::string_view parameter = rest.substr(0, next);
    at = next == std::string_view::npos ? next : at + 1 + next;
    const std::size_t equals = parameter.find('=');
    // A parameter without "=" is passed over.
    if (equals == std::string_view::npos) continue;
    // The first parameter named charset decides, known or not: "text/html; charset=foo;
    // charset=gbk" gives empty.
    if (Lowered(Trimmed(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = Trimmed(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    const std::string_view encoding = EncodingForLabel(value);
    // x-user-defined is for markup only; a header that names it names nothing we read.
    return encoding == "x-user-defined" ? std::string_view() : encoding;
  }
  return {};
}

std::string_view EncodingOfMeta(const ByteBuffer& body) {
  // The prescan sees at most the first 1024 bytes, so a meta cut by that limit loses its last
  // attribute.
  const std::size_t n = std::min<std::size_t>(body.size(), 1024);
  return Prescan(std::string_view(reinterpret_cast<const char*>(body.data()), n)).Run();
}

std::string_view PageEncoding(const ByteBuffer& body, std::string_view content_type) {
  if (const std::string_view bom = EncodingOfBom(body); !bom.empty()) return bom;
  // A charset in the header that kLabels lacks counts as none, and the meta is read next.
  if (const std::string_view header = EncodingOfContentType(content_type); !header.empty()) {
    return header;
  }
  if (const std::string_view meta = EncodingOfMeta(body); !meta.empty()) return meta;
  return kGbkEncoding;
}

std::string_view ScriptEncoding(const ByteBuffer& body, std::string_view content_type,
                                std::string_view page_encoding) {
  // No meta is looked for, a script being no markup; page_encoding comes back as given, empty
  // included.
  if (const std::string_view bom = EncodingOfBom(body); !bom.empty()) return bom;
  if (const std::string_view header = EncodingOfContentType(content_type); !header.empty()) {
    return header;
  }
  return page_encoding;
}

Text BodyAsGbk(const ByteBuffer& body, std::string_view encoding) {
  const bool utf8 = encoding == "UTF-8";
  const char* const iconv_name = IconvName(encoding);
  // GBK, gb18030, x-user-defined, the empty name and unknown names keep their bytes.
  if (!utf8 && iconv_name == nullptr) return BytesToText(body);
  // The mark of the encoding itself is no character of the text.
  const std::string_view bom = EncodingOfBom(body);
  // The mark is dropped only when it agrees with encoding: for "UTF-16LE" and a body FF FE 41 00,
  // mark is 2 and rest is 41 00.
  const std::size_t mark = bom != encoding ? 0 : bom == "UTF-8" ? 3 : 2;
  const ByteBuffer rest(body.begin() + static_cast<std::ptrdiff_t>(mark), body.end());
  // UTF-8 goes through the code-page layer's own reader, every other encoding through iconv to
  // wide characters and then to GBK.
  return utf8 ? Utf8ToGbk(rest) : WideToGbk(CharsetToWide(rest, iconv_name));
}

}  // namespace linkmill
