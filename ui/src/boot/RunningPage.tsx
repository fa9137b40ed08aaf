import { Stack } from "expo-router";
import { observer } from "mobx-react-lite";

import type { RootStore } from "@/stores/RootStore";
import { RootStoreProvider } from "@/stores/RootStoreContext";
import { useTheme } from "@/theme/ThemeProvider";
import { TrayEventHandler } from "@/tray/TrayEventHandler";
import { InstallDaemonModal } from "@/updates/InstallDaemonModal";
import { UpdateModal } from "@/updates/UpdateModal";

function RootStack() {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        contentStyle: { width: "100%", backgroundColor: colors.backgroundPrimary },
        animation: "fade_from_bottom",
        animationDuration: 200,
      }}
    >
      <Stack.Screen name="index" />
      <Stack.Screen name="(tabs)" options={{ animation: "default" }} />
      <Stack.Screen name="(locked)" options={{ animation: "default" }} />
    </Stack>
  );
}

/** Hosts the VPN-service dialog while the root store has the store behind it. */
const DaemonInstallHost = observer(function DaemonInstallHost({ root }: { root: RootStore }) {
  const store = root.daemonInstall;
  if (!store) return null;
  return (
    <InstallDaemonModal
      visible={store.showModal}
      installedVersion={store.installedVersion}
      onClose={() => store.setShowModal(false)}
    />
  );
});

/** The page once the root store has settled: the route stack with the tray bridge and dialogs. */
export function RunningPage({ root }: { root: RootStore }) {
  return (
    <RootStoreProvider root={root}>
      <TrayEventHandler />
      <RootStack />
      <UpdateModal />
      <DaemonInstallHost root={root} />
    </RootStoreProvider>
  );
}
