#pragma once

#include <string_view>

// Texts that the export commands return to the studio page. The page shows them to the user as they are, so
// they are Russian; operating-system failures travel as the system error text instead.
namespace orvanto::reports::texts {

inline constexpr std::string_view INVALID_ID = "Неверный номер отчёта";
inline constexpr std::string_view DESKTOP_FOLDER_IS_LINK =
    "Папка Orvanto Studio на рабочем столе должна быть обычной папкой";
inline constexpr std::string_view DESTINATION_TAKEN = "Место для результата уже занято";
inline constexpr std::string_view ALREADY_PENDING = "Сохранение результата уже идёт";
inline constexpr std::string_view PIECE_TOO_LARGE = "Слишком большой фрагмент файла";
inline constexpr std::string_view INVALID_FILE_PATH = "Недопустимый путь к файлу результата";
inline constexpr std::string_view NOT_STARTED = "Сохранение результата ещё не началось";
inline constexpr std::string_view PATH_CROSSES_LINK = "Путь к файлу пересекает ссылку или другой файл";
inline constexpr std::string_view FILE_CHANGED = "Файл результата изменился во время сохранения";
inline constexpr std::string_view FOLDER_NOT_SAVED = "Папка результата ещё не сохранена";
// The folder name's first half when the title leaves nothing usable.
inline constexpr std::string_view DEFAULT_TITLE = "Результат";
// Answer to a command that failed inside the program itself (out of memory, a broken invariant), followed by
// ": " and the cause.
inline constexpr std::string_view INTERNAL_FAILURE = "Внутренняя ошибка сохранения результата";

// The line on standard error when the temporary folder of an export whose page process ended could not be
// deleted in full, followed by the system's reason.
inline constexpr std::string_view LOG_CANCEL_FAILED =
    "не удалось полностью удалить временную папку отчёта, начатого страницей до сбоя: ";

// Texts of the standard facilities that reach the page unchanged.
inline constexpr std::string_view POISONED_LOCK = "poisoned lock: another task failed inside";
inline constexpr std::string_view CLOCK_BEFORE_EPOCH = "second time provided was later than self";
inline constexpr std::string_view WRITE_ZERO = "failed to write whole buffer";

}  // namespace orvanto::reports::texts
