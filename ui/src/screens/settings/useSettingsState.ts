// The settings screen's own state: what it reads once at mount (start at login,
// window mode, crash reporting) and the developer-mode tap counter.
import { useEffect, useRef, useState } from "react";
import { Alert } from "react-native";

import { errorText } from "@/shell/bridge";
import { command } from "@/shell/commands";
import type { RootStore } from "@/stores/RootStore";
import { getCrashReporting, setCrashReporting } from "@/updates/crashReporting";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { pageConsole } from "@/utils/Logger";
import { PlatformInfos } from "@/utils/PlatformInfos";

import { AutostartToggle } from "./AutostartToggle";
import { supportTitleTap } from "./devModeTaps";
import { switchWindowMode, windowModeAtMount, type WindowModeRow } from "./windowMode";

export function useAutostartToggle(): AutostartToggle {
  const [toggle] = useState(() => new AutostartToggle());
  useEffect(() => {
    void toggle.init();
  }, [toggle]);
  return toggle;
}

export function useWindowModeRow(): { row: WindowModeRow; toggle(): Promise<void> } {
  const [row, setRow] = useState<WindowModeRow>({ shown: false, mode: null });
  useEffect(() => {
    let live = true;
    void windowModeAtMount(PlatformInfos).then((initial) => live && setRow(initial));
    return () => {
      live = false;
    };
  }, []);
  const toggle = async () => {
    try {
      const mode = await switchWindowMode(row.mode);
      setRow((current) => ({ ...current, mode }));
    } catch (error) {
      pageConsole.warn("Failed to set the window mode:", error);
    }
  };
  return { row, toggle };
}

export function useCrashReportingRow(t: (key: string) => string) {
  const [value, setValue] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    getCrashReporting().then(
      (enabled) => live && setValue(enabled),
      (error: unknown) => {
        pageConsole.error("Failed to get crash reporting setting:", error);
        if (live) setValue(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const toggle = async () => {
    const next = !value;
    try {
      await setCrashReporting(next);
      setValue(next);
      Alert.alert(t("settings.privacy.restartRequired"), t("settings.privacy.restartMessage"));
    } catch (error) {
      pageConsole.error("Failed to set crash reporting:", error);
      Alert.alert(t("common.error"), errorText(error));
    }
  };
  return { value, toggle };
}

export function useDevMode(root: RootStore): { devMode: boolean; tapSupportTitle(): void } {
  const [devMode, setDevMode] = useState(() => AppStorage.getBoolean(StorageKeys.devMode, false));
  const taps = useRef(0);
  const tapSupportTitle = () => {
    const outcome = supportTitleTap(taps.current);
    taps.current = outcome.count;
    if (outcome.hint) root.toast.info(root.i18n.t("settings.support.devModeHint"));
    if (!outcome.flip) return;
    const next = !devMode;
    setDevMode(next);
    AppStorage.setBoolean(StorageKeys.devMode, next);
    root.toast.success(
      root.i18n.t(next ? "settings.support.devModeEnabled" : "settings.support.devModeDisabled"),
    );
  };
  return { devMode, tapSupportTitle };
}

/** The uninstall row (macOS): a first press arms it for 5 s, a second one uninstalls. */
export function useUninstallRow(root: RootStore) {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const disarm = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setArmed(false);
  };
  const press = async () => {
    if (!armed) {
      setArmed(true);
      timer.current = setTimeout(disarm, 5000);
      return;
    }
    try {
      await command("vpn_uninstall_app");
    } catch (error) {
      disarm();
      if (errorText(error) !== "cancelled") root.toast.error(errorText(error));
    }
  };
  return { armed, press };
}
