// Checks a pipeline key that comes from outside the running program (the pipeline cache's files)
// before the shader generator and the pipeline mapping see it: they treat values outside the GX
// enumerations as fatal, which is right for state the game set, not for bytes read from disk.
#pragma once

#include <string>

#include "nimbus/gx/pipeline_config.h"

namespace nimbus::gx {

// True when building the shader and the pipeline state of `config` can neither stop the process
// nor index past a table; otherwise false with the first offending field and value in `why`.
// Fields that the generator ignores in this configuration are not judged.
bool check_pipeline_config(const PipelineConfig& config, std::string& why);
// The same for a record's bytes as stored (sizeof(PipelineConfig) of them).
bool check_pipeline_config_record(const void* bytes, std::string& why);

}  // namespace nimbus::gx
