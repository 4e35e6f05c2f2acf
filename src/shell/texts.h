#pragma once

#include <string_view>

// The shell's own texts that the user reads: the failure screen, the window's message bar and the lines written
// to standard error when the page cannot be shown.
namespace orvanto::shell::texts {

inline constexpr std::string_view OFFLINE = "Нет подключения к сети.";
inline constexpr std::string_view HOST_NOT_FOUND = "Не удаётся найти адрес сервера студии.";
inline constexpr std::string_view REFUSED = "Сервер студии не принимает подключения.";
inline constexpr std::string_view CONNECTION_LOST = "Соединение с сервером студии прервалось.";
inline constexpr std::string_view TIMED_OUT = "Сервер студии не ответил вовремя.";
inline constexpr std::string_view CERTIFICATE = "Сертификат сервера студии не прошёл проверку";
inline constexpr std::string_view LOAD_FAILED = "Не удалось загрузить страницу студии.";
inline constexpr std::string_view CRASH_LOOP = "Страница студии несколько раз подряд аварийно завершилась.";

// The detail of a studio load that had no response within its bound, around the bound's seconds: "Нет ответа за
// 45 с." The headline is TIMED_OUT.
inline constexpr std::string_view NO_RESPONSE_FOR = "Нет ответа за ";
inline constexpr std::string_view SECONDS = " с.";

inline constexpr std::string_view CERT_UNKNOWN_CA = "сертификат выдан неизвестным удостоверяющим центром";
inline constexpr std::string_view CERT_BAD_IDENTITY = "сертификат выдан для другого адреса";
inline constexpr std::string_view CERT_NOT_ACTIVATED = "срок действия сертификата ещё не начался";
inline constexpr std::string_view CERT_EXPIRED = "срок действия сертификата истёк";
inline constexpr std::string_view CERT_REVOKED = "сертификат отозван";
inline constexpr std::string_view CERT_INSECURE = "сертификат использует ненадёжный алгоритм";
inline constexpr std::string_view CERT_OTHER = "сертификат не удалось проверить";

inline constexpr std::string_view PROCESS_CRASHED = "процесс страницы аварийно завершился";
inline constexpr std::string_view PROCESS_OUT_OF_MEMORY = "процессу страницы не хватило памяти";
inline constexpr std::string_view PROCESS_ENDED = "процесс страницы завершился";

inline constexpr std::string_view ADDRESS = "Адрес: ";
inline constexpr std::string_view AUTOMATIC_RETRY =
    "Студия откроется сама, как только сервер станет доступен. Попробовать сейчас: F5.";
inline constexpr std::string_view MANUAL_RETRY = "Попробовать снова: F5 или кнопка «Повторить».";

// The window's message when the page processes run without the engine's sandbox, and its causes.
inline constexpr std::string_view SANDBOX_OFF = "Страницы студии работают без песочницы: ";
inline constexpr std::string_view SANDBOX_NO_LAUNCHER = "не установлена программа bwrap (пакет bubblewrap).";
inline constexpr std::string_view SANDBOX_REFUSED = "система не позволяет программе bwrap создать песочницу.";
inline constexpr std::string_view SANDBOX_DISPLAY_OUT_OF_REACH = "из песочницы не виден экран.";

inline constexpr std::string_view BAR_UNREACHABLE = "Студия недоступна.";
inline constexpr std::string_view BAR_HUNG = "Страница студии не отвечает.";
inline constexpr std::string_view BUTTON_RETRY = "Повторить";
inline constexpr std::string_view BUTTON_HOME = "На главную";  // the studio's start page
inline constexpr std::string_view BUTTON_RELOAD = "Перезагрузить";

// The boot page's status line while the studio loads, which the window shows until the studio has painted.
inline constexpr std::string_view OPENING_OFFICE = "Открываю офис…";

inline constexpr std::string_view LOG_RELOADING = "перезагружаю страницу студии";
inline constexpr std::string_view LOG_UNRESPONSIVE = "страница студии не отвечает";
inline constexpr std::string_view LOG_CLOSING_HUNG = "страница студии не отвечает: окно закрывается без её ответа";
inline constexpr std::string_view LOG_CLOSING_SILENT =
    "страница студии не ответила на закрытие вовремя: окно закрывается";

// Why the studio holds the end of the desktop session: its page would ask the user before it is left. The session
// manager shows it next to the studio's name.
inline constexpr std::string_view SESSION_END_HELD = "В студии есть несохранённые изменения";

// The one action of a studio notification: a click on it opens the studio window.
inline constexpr std::string_view NOTIFICATION_OPEN = "Открыть студию";

// The page's script dialogs, and the question of a page that asks before it is left.
inline constexpr std::string_view DIALOG_TITLE = "Страница студии";
// The title of a dialog while the page holds a frame of another origin, which may be the one that asks.
inline constexpr std::string_view DIALOG_TITLE_MAYBE_EMBEDDED = "Сообщение страницы";
inline constexpr std::string_view DIALOG_MAYBE_EMBEDDED =
    "Его может показывать встроенная страница другого сайта, а не студия.";
// The check box that a page's dialogs in quick succession offer.
inline constexpr std::string_view DIALOG_STOP = "Запретить этой странице показывать диалоги";
inline constexpr std::string_view BUTTON_OK = "ОК";
inline constexpr std::string_view BUTTON_DISMISS = "Отмена";
inline constexpr std::string_view LEAVE_PAGE = "Покинуть страницу?";
inline constexpr std::string_view LEAVE_PROGRAM = "Закрыть Orvanto Studio?";
inline constexpr std::string_view CHANGES_MAY_BE_LOST = "Изменения могут не сохраниться.";
inline constexpr std::string_view BUTTON_STAY = "Остаться";
inline constexpr std::string_view BUTTON_LEAVE = "Покинуть";
inline constexpr std::string_view BUTTON_CLOSE = "Закрыть";

inline constexpr std::string_view DOWNLOAD_SAVED = "Файл сохранён: ";
inline constexpr std::string_view DOWNLOAD_FAILED = "Не удалось сохранить файл ";
inline constexpr std::string_view DOWNLOAD_INTERRUPTED = "Загрузка прервана, файл не сохранён: ";
inline constexpr std::string_view DOWNLOAD_RECEIVED = "получено ";
inline constexpr std::string_view DOWNLOAD_TRY_AGAIN = ". Попробуйте загрузить его ещё раз.";
inline constexpr std::string_view BUTTON_SHOW_IN_FOLDER = "Показать в папке";
inline constexpr std::string_view DOWNLOAD_RUNNING = "Загрузка ";
inline constexpr std::string_view DOWNLOAD_OF = " из ";
inline constexpr std::string_view BUTTON_CANCEL = "Отменить";
inline constexpr std::string_view SIZE_BYTES = "Б";
inline constexpr std::string_view SIZE_KIB = "КБ";
inline constexpr std::string_view SIZE_MIB = "МБ";
inline constexpr std::string_view SIZE_GIB = "ГБ";
inline constexpr std::string_view SIZE_TIB = "ТБ";

// The find bar: its count ("3 из 12", "1 из более 1000"), its placeholder and its buttons' tips.
inline constexpr std::string_view FIND_OF = " из ";
inline constexpr std::string_view FIND_MORE_THAN = "более ";
inline constexpr std::string_view FIND_NOT_FOUND = "Не найдено";
inline constexpr std::string_view FIND_PLACEHOLDER = "Найти на странице";
inline constexpr std::string_view FIND_PREVIOUS = "Предыдущее совпадение (Shift+F3)";
inline constexpr std::string_view FIND_NEXT = "Следующее совпадение (F3)";
inline constexpr std::string_view FIND_CLOSE = "Закрыть (Esc)";
inline constexpr std::string_view LOG_FIND = "поиск на странице: ";

// The file chooser that a page's file field opens.
inline constexpr std::string_view FILE_CHOOSER_FILE = "Выберите файл";
inline constexpr std::string_view FILE_CHOOSER_FILES = "Выберите файлы";
inline constexpr std::string_view FILE_CHOOSER_OPEN = "_Открыть";
inline constexpr std::string_view FILE_CHOOSER_CANCEL = "_Отмена";

// The page's context menu.
inline constexpr std::string_view MENU_UNDO = "Отменить";
inline constexpr std::string_view MENU_REDO = "Повторить";
inline constexpr std::string_view MENU_CUT = "Вырезать";
inline constexpr std::string_view MENU_COPY = "Копировать";
inline constexpr std::string_view MENU_PASTE = "Вставить";
inline constexpr std::string_view MENU_PASTE_AS_PLAIN_TEXT = "Вставить как простой текст";
inline constexpr std::string_view MENU_DELETE = "Удалить";
inline constexpr std::string_view MENU_SELECT_ALL = "Выделить всё";
inline constexpr std::string_view MENU_INSERT_EMOJI = "Вставить эмодзи";
inline constexpr std::string_view MENU_COPY_LINK = "Копировать адрес ссылки";
inline constexpr std::string_view MENU_COPY_IMAGE = "Копировать изображение";
inline constexpr std::string_view MENU_COPY_IMAGE_ADDRESS = "Копировать адрес изображения";
inline constexpr std::string_view MENU_COPY_MEDIA_ADDRESS = "Копировать адрес медиафайла";
inline constexpr std::string_view MENU_VIDEO_FULLSCREEN = "Во весь экран";
inline constexpr std::string_view MENU_PLAY = "Воспроизвести";
inline constexpr std::string_view MENU_PAUSE = "Пауза";
inline constexpr std::string_view MENU_NO_GUESSES = "Нет вариантов";
inline constexpr std::string_view MENU_IGNORE_SPELLING = "Пропустить слово";
inline constexpr std::string_view MENU_LEARN_SPELLING = "Добавить в словарь";
inline constexpr std::string_view MENU_IGNORE_GRAMMAR = "Пропустить";
inline constexpr std::string_view MENU_INSPECT = "Исследовать элемент";

}  // namespace orvanto::shell::texts
