// The benchmark programs' precompiled header is built with this file.
