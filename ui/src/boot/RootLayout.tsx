import { observer } from "mobx-react-lite";
import { useEffect, useLayoutEffect, useState } from "react";
import { StyleSheet } from "react-native";
// The root view alone: the package's index brings the whole gesture library.
import GestureHandlerRootView from "react-native-gesture-handler/lib/module/components/GestureHandlerRootView";
import { SafeAreaProvider } from "react-native-safe-area-context";

import {
  evaluateDeferredModules,
  rootStoreModule,
  runningPageModule,
} from "@/boot/deferredModules";
import { LoadingSplash } from "@/components/LoadingSplash";
import { ToastManager } from "@/components/toast/ToastManager";
import { keepPageLanguage } from "@/i18n/pageLanguage";
import { I18nStore } from "@/stores/I18nStore";
import { OtaUpdateStore } from "@/stores/OtaUpdateStore";
import type { RootStore } from "@/stores/RootStore";
import { ThemeProvider } from "@/theme/ThemeProvider";
import { initCrashReporting } from "@/updates/crashReporting";
import { UpdateProgressScreen } from "@/updates/UpdateProgressScreen";
import { deviceLocales } from "@/utils/deviceLocales";
import { usePlatformInit } from "@/utils/platformInit";
import { useFontsReady } from "@/utils/useFontsReady";

void initCrashReporting();

/** Boots the page: platform, fonts, language and update check first, then the root store. */
export const RootLayout = observer(function RootLayout() {
  const platformReady = usePlatformInit();
  const fontsReady = useFontsReady();
  const [i18n, setI18n] = useState<I18nStore | null>(null);
  const [update] = useState(() => new OtaUpdateStore());
  const [root, setRoot] = useState<RootStore | null>(null);

  // Begun before the splash is first painted: the boot waits on the shell, not on a frame.
  useLayoutEffect(() => {
    const store = new I18nStore(deviceLocales);
    const stopPageLanguage = keepPageLanguage(store);
    let live = true;
    store.init().finally(() => live && setI18n(store));
    void update.check();
    const cancelEvaluation = evaluateDeferredModules();
    return () => {
      live = false;
      stopPageLanguage();
      cancelEvaluation();
    };
  }, [update]);

  const updateFinished = update.isFinished;
  useEffect(() => {
    if (!i18n || !updateFinished) return;
    const next = new (rootStoreModule().RootStore)("main", i18n, update);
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
    const { RunningPage } = runningPageModule();
    content = <RunningPage root={root} />;
  } else if (i18n) {
    content = <UpdateProgressScreen i18n={i18n} update={update} />;
  }

  return (
    <GestureHandlerRootView style={styles.fill}>
      <SafeAreaProvider>
        <ThemeProvider>
          {content}
          <ToastManager />
        </ThemeProvider>
      </SafeAreaProvider>
    </GestureHandlerRootView>
  );
});

const styles = StyleSheet.create({ fill: { flex: 1 } });
