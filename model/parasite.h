#pragma once

// Global parasites: the "parasite" statement of "parasiterc" and "veskrc".

// Handler of (parasite "name" flags "data").  Fails the statement until
// parasites are built.
int parse_parasite (void *val1p, void *val2p);
