// Mobile-only native modules keep their names on the desktop; every call fails
// or answers empty, so shared code can reach them without a platform check.
const viaDaemon = (name: string) => () =>
  Promise.reject(
    new Error(`WireGuardModule.${name}() is not available on web/desktop. Use daemon IPC instead.`),
  );
const viaShell = (name: string) => () =>
  Promise.reject(
    new Error(
      `WireGuardModule.${name}() is not available on web/desktop. Use shell commands instead.`,
    ),
  );

export const WireGuardModule = {
  connect: viaDaemon("connect"),
  disconnect: viaDaemon("disconnect"),
  getStatus: viaDaemon("getStatus"),
  generateKeypair: viaDaemon("generateKeypair"),
  updateNotification: viaDaemon("updateNotification"),
  updateMonitorConfig: viaDaemon("updateMonitorConfig"),
  getNativeLogs: () =>
    Promise.reject(new Error("WireGuardModule.getNativeLogs() is not available on web/desktop.")),
  startSpeedtest: viaShell("startSpeedtest"),
  cancelSpeedtest: viaShell("cancelSpeedtest"),
  tcpPing: viaShell("tcpPing"),
  addListener: () => ({ remove: () => {} }),
  removeListeners: () => {},
};

export const SignatureModule = {
  getApkSignatures: async (): Promise<string[]> => [],
};

export const InstallSourceModule = {
  getInstallerPackageName: async (): Promise<string | null> => null,
};
