import { Stack } from "expo-router";

import { FadeStack } from "@/components/FadeStack";

/** The speed-test tab's stack: one screen, without a header. */
export function SpeedtestLayout() {
  return (
    <FadeStack fullWidth>
      <Stack.Screen name="index" options={{ title: "Speedtest" }} />
    </FadeStack>
  );
}
