/*
 * Turns an errno value into the two halves of a Refusal: Russian wording from a fixed table for
 * the page, and the strerror wording for the log. Callers pass the error number in, so they must
 * save errno before another call can overwrite it.
 */
#include "shell/services/refusal.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace quorvane::shell::services {

std::string system_error_text(int error) {
  switch (error) {
    case ENOSPC:
      return "на диске нет места";
    case EDQUOT:
      return "превышена дисковая квота";
    case EACCES:
    case EPERM:
      return "нет прав доступа";
    case EROFS:
      return "диск доступен только для чтения";
    case ENOENT:
      return "файл или папка не найдены";
    case EEXIST:
      return "файл уже существует";
    case EISDIR:
      return "это папка, а не файл";
    case ENOTDIR:
      return "часть пути не является папкой";
    case ENOTEMPTY:
      return "папка не пуста";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    // Opening a symbolic link with O_NOFOLLOW also fails with ELOOP, not just a chain of too many
    // links.
    case ELOOP:
      return "путь ведёт через символическую ссылку";
    case EFBIG:
      return "файл слишком большой";
    case EIO:
      return "ошибка ввода-вывода";
    case EMFILE:
    case ENFILE:
      return "открыто слишком много файлов";
    case ENOMEM:
      return "не хватает памяти";
    case EBUSY:
    case ETXTBSY:
      return "файл занят";
    case EXDEV:
      return "файлы на разных дисках";
    default:
      return "системная ошибка " + std::to_string(error);
  }
}

// With ENOSPC and the English words "write failed", detail becomes "write failed: No space left on
// device" under the default locale, and text ends in "на диске нет места". The strerror result is
// copied at once, as a later call may reuse its buffer.
Refusal system_refusal(std::string_view what, std::string_view english_what, int error) {
  return Refusal{std::string(what) + ": " + system_error_text(error),
                 std::string(english_what) + ": " + std::strerror(error)};
}

void log_refusal(std::string_view who, std::string_view detail) { std::cerr << who << ": " << detail << std::endl; }

}  // namespace quorvane::shell::services
