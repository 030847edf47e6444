// Starting the animations a model's folder holds under one name (map objects name theirs after
// the object or the model, in lower case).
#pragma once

class TAnmModel;

// Lower-cases `name` (single-byte letters only) and starts the joint (.bck), TEV colour (.brk),
// material colour (.bpk), texture pattern (.btp) and texture-matrix (.btk) animations of that name
// the model's data has; a kind without one keeps what it plays.
// `kinds` limits the kinds tried: bit 1 << kind for each (all of them by default).
void startAnimsByName(TAnmModel* model, const char* name, unsigned kinds = ~0u);
