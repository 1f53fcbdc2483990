#pragma once

// The interface speaks Chinese whatever LANG says: the default locale is zh_CN (the calendar's
// month and day names, number formats) and Qt's own texts (file dialogs, standard buttons, the
// edit menus of text boxes) come from Qt's Chinese translations, completed by the program's own
// for the few that Qt's leave in English ("Folder" in a file dialog). False when Qt's are missing;
// the program then works with Qt's English texts.
bool useChineseInterface();

// Dates that Qt writes in the system's own way (the file dialog's "修改日期" column) are written
// the Chinese way too, where the system's locale for dates is not Chinese (LANG=C.UTF-8 gives
// "12 Dec 2026"). Called before the application object is made, as it reads the locale once.
void useChineseDates();
