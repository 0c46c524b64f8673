#include "platform/posix/locale_encoding.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace ferrit::platform::posix {

namespace {

bool AskLocale() {
  // A locale object of its own, so that the process's locale is never
  // switched, not even for a moment, while other threads may be running.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                     std::strcmp(codeset, "utf8") == 0);
  freelocale(user);
  return utf8;
}

}  // namespace

bool LocaleIsUtf8() {
  static const bool utf8 = AskLocale();
  return utf8;
}

}  // namespace ferrit::platform::posix
