// The host entry points of the plug-in library. Each format adapter defines its own
// entries in its folder; this unit only gives the shared library a home, and the
// version script beside it keeps every other symbol private.
