import { Stack } from "expo-router";
import type { ReactNode } from "react";

import { useTheme } from "@/theme/ThemeProvider";

/** A stack of screens without headers that fade into each other within 150 ms. */
export function FadeStack({ children }: { children?: ReactNode }) {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: { backgroundColor: colors.backgroundPrimary },
      }}
    >
      {children}
    </Stack>
  );
}
