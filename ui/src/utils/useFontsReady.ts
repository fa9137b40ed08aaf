import Feather from "@expo/vector-icons/Feather";
import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import Octicons from "@expo/vector-icons/Octicons";
import { useFonts } from "expo-font";
import { useEffect, useState } from "react";

import { textFonts } from "@/theme/fonts";
import { pageConsole } from "@/utils/Logger";

const FONT_TIMEOUT_MS = 3000;

const allFonts = {
  ...textFonts,
  ...Feather.font,
  ...MaterialCommunityIcons.font,
  ...MaterialIcons.font,
  ...Octicons.font,
};

/** True once the fonts loaded, failed, or 3 s passed: the page never waits longer. */
export function useFontsReady(): boolean {
  const [loaded, error] = useFonts(allFonts);
  const [timedOut, setTimedOut] = useState(false);

  useEffect(() => {
    if (error) pageConsole.warn("Font loading failed:", error);
  }, [error]);

  useEffect(() => {
    if (loaded || error) return;
    const timer = setTimeout(() => {
      pageConsole.warn("Font loading timed out, proceeding with system fonts");
      setTimedOut(true);
    }, FONT_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [loaded, error]);

  return loaded || Boolean(error) || timedOut;
}
