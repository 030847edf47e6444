// Starting the animations a model's folder holds under one name (map objects name theirs after
// the object or the model, in lower case).
#pragma once

class TAnmModel;

// Lower-cases `name` (single-byte letters only) and starts the joint (.bck), TEV colour (.brk),
// material colour (.bpk), texture pattern (.btp) and texture-matrix (.btk) animations of that name
// the model's data has; a kind without one keeps what it plays.
void startAnimsByName(TAnmModel* model, const char* name);
