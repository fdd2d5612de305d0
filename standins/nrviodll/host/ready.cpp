#include "card.h"

// The simulated PC makes the card at boot, before a program can load the library.
bool nrvio::card_ready() {
    return true;
}
