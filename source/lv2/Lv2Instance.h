// Lv2Instance: the engine behind a plug-in instance's LV2_Handle, for the UI in the same binary,
// which the host hands that handle through instance-access.
#pragma once

class Lv2Engine;

// The engine of an instance this binary's lv2_descriptor created; nullptr for nullptr.
Lv2Engine* Lv2EngineOf (void* handle) noexcept;
