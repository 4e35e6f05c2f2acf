// Экран запуска: показывается, пока стартует сервер студии. Если сервер не запустился — показываем его вывод.
window.studioFailed = function (log) {
  document.querySelector(".boot").classList.add("boot--failed");
  document.getElementById("status").textContent = "Не удалось запустить студию";
  const box = document.getElementById("log");
  box.textContent = log ? String(log) : "Сервер завершился без сообщений.";
  box.hidden = false;
};
