import { Stack } from "expo-router";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { StyleSheet } from "react-native";
import { GestureHandlerRootView } from "react-native-gesture-handler";
import { SafeAreaProvider } from "react-native-safe-area-context";

import { LoadingSplash } from "@/components/LoadingSplash";
import { ToastManager } from "@/components/toast/ToastManager";
import { I18nStore } from "@/stores/I18nStore";
import { OtaUpdateStore } from "@/stores/OtaUpdateStore";
import { RootStore } from "@/stores/RootStore";
import { RootStoreProvider } from "@/stores/RootStoreContext";
import { ThemeProvider, useTheme } from "@/theme/ThemeProvider";
import { TrayEventHandler } from "@/tray/TrayEventHandler";
import { initCrashReporting } from "@/updates/crashReporting";
import { InstallDaemonModal } from "@/updates/InstallDaemonModal";
import { UpdateModal } from "@/updates/UpdateModal";
import { UpdateProgressScreen } from "@/updates/UpdateProgressScreen";
import { deviceLocales } from "@/utils/deviceLocales";
import { usePlatformInit } from "@/utils/platformInit";
import { useFontsReady } from "@/utils/useFontsReady";

void initCrashReporting();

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

/** Boots the page: platform, fonts, language and update check first, then the root store. */
export const RootLayout = observer(function RootLayout() {
  const platformReady = usePlatformInit();
  const fontsReady = useFontsReady();
  const [i18n, setI18n] = useState<I18nStore | null>(null);
  const [update] = useState(() => new OtaUpdateStore());
  const [root, setRoot] = useState<RootStore | null>(null);

  useEffect(() => {
    const store = new I18nStore(deviceLocales);
    let live = true;
    store.init().finally(() => live && setI18n(store));
    void update.check();
    return () => {
      live = false;
    };
  }, [update]);

  const updateFinished = update.isFinished;
  useEffect(() => {
    if (!i18n || !updateFinished) return;
    const next = new RootStore("main", i18n, update);
    let live = true;
    next
      .init()
      .catch(() => undefined)
      .finally(() => live && setRoot(next));
    return () => {
      live = false;
      setRoot(null);
      void next.terminate();
    };
  }, [i18n, update, updateFinished]);

  const ready =
    platformReady && fontsReady && i18n !== null && (root !== null || update.hasSomething);

  let content;
  if (!ready) {
    content = <LoadingSplash />;
  } else if (root) {
    content = (
      <RootStoreProvider root={root}>
        <TrayEventHandler />
        <RootStack />
        <UpdateModal />
        <DaemonInstallHost root={root} />
      </RootStoreProvider>
    );
  } else if (i18n) {
    content = <UpdateProgressScreen i18n={i18n} update={update} />;
  }

  return (
    <GestureHandlerRootView style={styles.fill}>
      <SafeAreaProvider>
        <ThemeProvider forceMode={root ? undefined : "dark"}>
          {content}
          <ToastManager />
        </ThemeProvider>
      </SafeAreaProvider>
    </GestureHandlerRootView>
  );
});

const styles = StyleSheet.create({ fill: { flex: 1 } });
