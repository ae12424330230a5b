// Words the wizard's windows draw on their backgrounds, which they also give the accessibility services as the
// names of what carries them.
#pragma once

constexpr const wchar_t* kInstallPathLabel = L"安装到:";
constexpr const wchar_t* kInstallingCaption = L"正在为您安装Velora";
constexpr const wchar_t* kCancelQuestion = L"您确定取消安装Velora吗？";
