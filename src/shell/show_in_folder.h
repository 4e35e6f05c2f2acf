#pragma once

#include <string>
#include <string_view>

// What the download bar says when the file manager cannot pick a saved file out (no file manager service on the
// session bus, or its call failed): the bar offers to open the file's folder instead, as any folder opens.
namespace orvanto::shell {

namespace texts {
inline constexpr std::string_view FILE_NOT_SHOWN = "Файловый менеджер не может показать файл ";
inline constexpr std::string_view BUTTON_OPEN_FOLDER = "Открыть папку";
inline constexpr std::string_view FOLDER_NOT_OPENED = "Не удалось открыть папку ";
}  // namespace texts

// "Файловый менеджер не может показать файл «report.pdf»."
inline std::string file_not_shown_text(std::string_view file_name) {
  return std::string(texts::FILE_NOT_SHOWN) + "«" + std::string(file_name) + "».";
}

// "Не удалось открыть папку «Загрузки»."
inline std::string folder_not_opened_text(std::string_view folder_name) {
  return std::string(texts::FOLDER_NOT_OPENED) + "«" + std::string(folder_name) + "».";
}

}  // namespace orvanto::shell
