// Per-context frame data, attached to the Dear ImGui context through a shutdown hook that
// also frees it.
#include "shell/ui_context_data.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace pixveil {

namespace {

// Marks our hook among the context's hooks ("PXVD").
constexpr ImGuiID kHookOwner = 0x50585644;

void destroy_data(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<UiContextData*>(hook->UserData);
    hook->UserData = nullptr;
}

}  // namespace

UiContextData& ui_context_data() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    IM_ASSERT(context && "ui_context_data needs a current Dear ImGui context");
    for (ImGuiContextHook& hook : context->Hooks) {
        if (hook.Owner == kHookOwner && hook.Type == ImGuiContextHookType_Shutdown &&
            hook.UserData) {
            return *static_cast<UiContextData*>(hook.UserData);
        }
    }
    auto* data = new UiContextData();
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = kHookOwner;
    hook.Callback = destroy_data;
    hook.UserData = data;
    ImGui::AddContextHook(context, &hook);
    return *data;
}

}  // namespace pixveil
