#pragma once
// The windows' one way to the driver: the link operations, the status words and buffers,
// the device-list mirror, the scan results, the history line queue, the block writers and
// the image loader, and the server-script upload.
#include "driver/client/block_writers.h"
#include "driver/client/client_link.h"
#include "driver/client/client_state.h"
#include "driver/client/iface_name.h"
#include "driver/client/image_buffer.h"
#include "driver/client/report_fields.h"
#include "driver/client/report_interpreter.h"
#include "driver/client/script_upload.h"
// result_name, the text of a result code; signal_bar, the text bar of a signal value.
#include "driver/link/local_driver.h"
#include "driver/radio/signal_bar.h"
