#include "console/text_width.h"

#include <langinfo.h>
#include <locale.h>

#include <cwchar>
#include <string_view>

namespace console {
namespace {

constexpr wchar_t kFirstC1Control = 0x80;
constexpr wchar_t kLastC1Control = 0x9F;

// The user's LC_CTYPE if it is UTF-8, otherwise C.UTF-8; (locale_t)0 when neither exists.
locale_t makeWidthLocale() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user && std::string_view(nl_langinfo_l(CODESET, user)) == "UTF-8") return user;
  if (user) freelocale(user);
  return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
}

locale_t widthLocale() {
  static const locale_t locale = makeWidthLocale();
  return locale;
}

int widthUnder(locale_t locale, std::string_view character) {
  locale_t previous = uselocale(locale);
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t used = std::mbrtowc(&wide, character.data(), character.size(), &state);
  int width = used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)
                  ? 1
                  : wcwidth(wide);
  uselocale(previous);
  if (width >= 0) return width;
  return wide >= kFirstC1Control && wide <= kLastC1Control ? -1 : 1;
}

}  // namespace

std::size_t characterLength(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

int characterWidth(std::string_view character) {
  if (character.empty()) return 0;
  auto lead = static_cast<unsigned char>(character[0]);
  if (lead < 0x20 || lead == 0x7F) return -1;
  if (lead < 0x80) return 1;
  locale_t locale = widthLocale();
  return locale ? widthUnder(locale, character) : 1;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = characterLength(text, at);
    int columns = characterWidth(text.substr(at, length));
    if (columns > 0) width += static_cast<std::size_t>(columns);
    at += length;
  }
  return width;
}

}  // namespace console
