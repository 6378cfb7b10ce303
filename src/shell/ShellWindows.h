#pragma once

// Registers the shell's windows (Frmmain, FrmHelp, frmAbout) with the window registry.
void registerShellWindows();
