// The SilverLink's byte layer over any USB transport (tests give a script).
#pragma once

#include <memory>
#include <optional>

#include "platform/devices/port_device.h"
#include "platform/devices/usb_transport.h"

std::unique_ptr<ByteCable> MakeSilverLinkCable(SlotKind kind, std::optional<UsbAddress> address,
                                               std::unique_ptr<UsbTransport> usb);
