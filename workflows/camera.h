#pragma once
// Pictures of a camera-capable network interface: taken there by its camera program and
// fetched as a JPEG file into the pictures folder.
#include <string>

#include "workflows/workflow_host.h"

namespace qlx {

constexpr const char* CAMERA_IMAGE = "/home/pi/Pictures/image.jpg";

// The command that makes the interface take a picture (quality from the settings, 0 or
// less: the camera's own).
std::string picture_command(int quality);
// The picture file name for an interface tag and a time stamp: only letters and digits are
// kept, everything else becomes "_", so neither a name nor a host can lead elsewhere.
std::string picture_file_name(const std::string& tag, const std::string& stamp);

// "Take a Picture": take, fetch and show. 1 when the picture is shown.
int take_picture(WorkflowHost& host);
// Test button A: fetch the last picture without taking a new one.
int fetch_last_picture(WorkflowHost& host);
// Test button B: a quick picture, not waited for.
void quick_picture(WorkflowHost& host);

}  // namespace qlx
