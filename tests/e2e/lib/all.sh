# What the tests in tests/e2e/ use, sourced by each of them in one line: scripts/lib/common.sh
# and the parts in this folder, one file per part (a desktop, the sound server, the program's
# control). A new desktop is one new file here, sourced below.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/common.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/frame.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/xdesktop.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/sound.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/session.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/xfce.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/gnome.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/plasma.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/a11y.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/notify.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/app.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/windows.sh"
