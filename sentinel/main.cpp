/*
 * Hands control to sentinelMain and returns its result as exit status.
 */
#include "sentinel/SentinelMain.h"

int main() {
    return sentinelMain();
}
