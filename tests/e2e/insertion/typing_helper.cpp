// Types its argument through the keystroke synthesiser and exits: a run of the program's typing
// that a test can kill at any moment.
#include "foundation/clock.h"
#include "input/synthetic_key_ledger.h"
#include "platform/linux/x11/x11_keystroke_synthesizer.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        return 2;
    }
    tavlo::SystemClock clock;
    tavlo::SyntheticKeyLedger ledger(clock);
    tavlo::X11KeystrokeSynthesizer keys(ledger);
    return keys.postText(argv[1]) ? 0 : 1;
}
