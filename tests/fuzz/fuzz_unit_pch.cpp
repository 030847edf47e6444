// The fuzz units' precompiled standard headers are built with this file.
