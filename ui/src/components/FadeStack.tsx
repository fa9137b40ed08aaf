import { Stack } from "expo-router";
import type { ReactNode } from "react";

import { useTheme } from "@/theme/ThemeProvider";

export interface FadeStackProps {
  /** Screens span the whole width of the tab. */
  fullWidth?: boolean;
  children?: ReactNode;
}

/** A stack of screens without headers that fade into each other within 150 ms. */
export function FadeStack({ fullWidth = false, children }: FadeStackProps) {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: {
          ...(fullWidth ? { width: "100%" } : {}),
          backgroundColor: colors.backgroundPrimary,
        },
      }}
    >
      {children}
    </Stack>
  );
}
