#pragma once

// The program speaks Chinese whatever the machine's locale: Qt's own standard buttons and
// dialogs (确定, 取消, the file and print dialogs) come from Qt's Chinese translations, and
// dates and calendars are named in Chinese. Called once, after the application object exists
// and before the first window.
namespace Language {

// False when Qt's Chinese translations are not installed (the locale is set all the same).
bool install();

}  // namespace Language
