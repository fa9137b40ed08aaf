import { SpeedtestScreen } from "@/screens/speedtest/SpeedtestScreen";

export default SpeedtestScreen;
