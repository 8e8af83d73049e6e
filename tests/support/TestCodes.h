// Product and upgrade codes that several test files name. The tests spell the
// codes the checker recognises themselves, so that a code changed in the
// product fails a test instead of moving the test along with it. The codes of
// the setup.msi variants are in the generated test/PackageCodes.h.
#pragma once

namespace oldscan {
namespace test {

// The legacy editions, known by fixed InstallShield codes: the consumer
// server, the older 14.0 and 12.0 editions, the business server; the upgrade
// code that the remote-server editions and their successor share.
const wchar_t LEGACY_CONSUMER_CODE[] = L"{5C0A7E31-B2D4-4F69-8A1E-3D7B90C4E6F2}";
const wchar_t LEGACY_140_CODE[] = L"{3F9B62D0-C71E-4A85-9D43-07E5B1F8A2C6}";
const wchar_t LEGACY_120_CODE[] = L"{D1472EA9-0B3F-4C68-A2D9-5F8E6B13C0A7}";
const wchar_t LEGACY_BUSINESS_CODE[] = L"{F1C82B47-9D3A-4E60-85B7-A6E0C4D21F9E}";
const wchar_t LEGACY_SERVER_UPGRADE_CODE[] = L"{A84D1F07-6E93-4B2C-B5F0-E219C8D3A741}";

// A product of another family than the package's.
const wchar_t OTHER_PRODUCT_CODE[] = L"{99999999-0000-4000-8000-000000000001}";
const wchar_t OTHER_UPGRADE_CODE[] = L"{99999999-0000-4000-8000-000000000002}";

// Earlier InstallShield editions of the streamer that the end-to-end tests
// register under the streamer's product key.
const wchar_t EDITION_CODE[] = L"{D4A1B2C3-5E6F-4A7B-8C9D-0E1F2A3B4C6E}";
const wchar_t STREAMER_EDITION_CODE[] = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F250}";

// The package's code in the InstallShield response files of the uninstall
// tests, which the removal rewrites to the installed edition's code.
const wchar_t ISS_PACKAGE_CODE[] = L"{0B1C5E7A-3D2F-4A60-9E81-7C4D2B6A9F10}";

// The packages of tests/fixtures/packages-force: the remote server, the viewer
// beside it (the same upgrade code) and a twin of the same product name.
const wchar_t FORCE_SERVER_CODE[] = L"{5B1D3C2A-7E4F-4A19-8C6D-2F0E9B8A7C61}";
const wchar_t FORCE_VIEWER_CODE[] = L"{8E2F4A6C-1B3D-4C5E-9F70-A1B2C3D4E5F6}";
const wchar_t FORCE_TWIN_CODE[] = L"{1A2B3C40-9D8E-4F7A-B6C5-D4E3F2A1B0C9}";
const wchar_t FORCE_UPGRADE_CODE[] = L"{C0A1E2B3-D4F5-4607-8819-2A3B4C5D6E7F}";

}  // namespace test
}  // namespace oldscan
