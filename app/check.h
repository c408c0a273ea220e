#pragma once

// `ombrivo --check`: one poll of both endpoints with the settings of the status window, without
// a display. Prints the tooltip's two lines and returns the monitoring plugins' exit status:
// 0 both endpoints online, 1 one of them, 2 neither, 3 no readable server.ini or the lines could
// not be written (a full disk, a reader that has gone; the reason goes to standard error).
int RunCheck();
