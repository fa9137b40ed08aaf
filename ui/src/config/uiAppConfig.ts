export const uiAppConfig = {
  name: "ZUVO",
  appId: "com.zuvo.client",
  version: "0.9.0",
  platforms: {
    expo: { runtimeVersion: 8 },
    shellOta: { runtimeVersion: 8, pubkey: "" },
  },
  updateChannel: "stable",
} as const;
