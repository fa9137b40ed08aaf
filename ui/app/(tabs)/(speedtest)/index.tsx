import { TabRootPlaceholder } from "@/screens/Placeholder";

export default function SpeedtestScreen() {
  return <TabRootPlaceholder testID="screen-speedtest" />;
}
