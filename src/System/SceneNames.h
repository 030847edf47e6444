// Names of scene objects that the game looks up or gives as default names, in the game data's
// encoding (Shift-JIS): the scene graph's keys are hashed over these bytes, so the names are byte
// arrays, never UTF-8 literals. Each line's comment gives the text.
#pragma once

// データロード
inline constexpr char kNameDataLoad[] = "\x83" "f\x81[\x83^\x83\x8D\x81[\x83h";
// KXコンソール
inline constexpr char kNameConsole[] = "KX\x83R\x83\x93\x83\x5C\x81[\x83\x8B";
// ガイド画面
inline constexpr char kNameGuideScreen[] = "\x83K\x83" "C\x83h\x89\xE6\x96\xCA";
// イベントグループ
inline constexpr char kNameEventGroup[] = "\x83" "C\x83x\x83\x93\x83g\x83O\x83\x8B\x81[\x83v";
// 会話カーソル
inline constexpr char kNameTalkCursor[] = "\x89\xEF\x98" "b\x83J\x81[\x83\x5C\x83\x8B";
// ポーズメニュー
inline constexpr char kNamePauseMenu[] = "\x83|\x81[\x83Y\x83\x81\x83j\x83\x85\x81[";
// 会話表示
inline constexpr char kNameTalkDisplay[] = "\x89\xEF\x98" "b\x95\x5C\x8E\xA6";
// イベントテーブル
inline constexpr char kNameEventTable[] = "\x83" "C\x83x\x83\x93\x83g\x83" "e\x81[\x83u\x83\x8B";
// シャインフェーダー
inline constexpr char kNameShineFader[] = "\x83V\x83\x83\x83" "C\x83\x93\x83t\x83" "F\x81[\x83_\x81[";
// サングラスフェーダ
inline constexpr char kNameSunglassFader[] = "\x83T\x83\x93\x83O\x83\x89\x83X\x83t\x83" "F\x81[\x83_";
// デモ砲台
inline constexpr char kNameDemoCannon[] = "\x83" "f\x83\x82\x96" "C\x91\xE4";
// イベント用ストップウォッチ
inline constexpr char kNameEventStopwatch[] = "\x83" "C\x83x\x83\x93\x83g\x97p\x83X\x83g\x83" "b\x83v\x83" "E\x83H\x83" "b\x83`";
// ルヴィオ
inline constexpr char kNamePlayer[] = "\x83\x8B\x83\x94\x83" "B\x83I";
// ゲームオブジェクト
inline constexpr char kNameGameObjects[] = "\x83Q\x81[\x83\x80\x83I\x83u\x83W\x83" "F\x83N\x83g";
// 計測グループ
inline constexpr char kNameMeasureGroup[] = "\x8Cv\x91\xAA\x83O\x83\x8B\x81[\x83v";
// 通常シーン
inline constexpr char kNameNormalScene[] = "\x92\xCA\x8F\xED\x83V\x81[\x83\x93";
// 通常シーン描画ステージ
inline constexpr char kNameNormalSceneStage[] = "\x92\xCA\x8F\xED\x83V\x81[\x83\x93\x95`\x89\xE6\x83X\x83" "e\x81[\x83W";
// スクリーンテクスチャ
inline constexpr char kNameScreenTexture[] = "\x83X\x83N\x83\x8A\x81[\x83\x93\x83" "e\x83N\x83X\x83`\x83\x83";
// 通常シーンViewport
inline constexpr char kNameNormalSceneViewport[] = "\x92\xCA\x8F\xED\x83V\x81[\x83\x93Viewport";
// 鏡描画ステージ
inline constexpr char kNameMirrorStage[] = "\x8B\xBE\x95`\x89\xE6\x83X\x83" "e\x81[\x83W";
// 鏡カメラ
inline constexpr char kNameMirrorCamera[] = "\x8B\xBE\x83J\x83\x81\x83\x89";
// 合成3
inline constexpr char kNameComposite3[] = "\x8D\x87\x90\xAC" "3";
// スペキュラシーン
inline constexpr char kNameSpecularScene[] = "\x83X\x83y\x83L\x83\x85\x83\x89\x83V\x81[\x83\x93";
// レンズフレア
inline constexpr char kNameLensFlare[] = "\x83\x8C\x83\x93\x83Y\x83t\x83\x8C\x83" "A";
// 太陽遮蔽物グロー
inline constexpr char kNameSunGlow[] = "\x91\xBE\x97z\x8E\xD5\x95\xC1\x95\xA8\x83O\x83\x8D\x81[";
// ターゲット矢印
inline constexpr char kNameTargetArrow[] = "\x83^\x81[\x83Q\x83" "b\x83g\x96\xEE\x88\xF3";
// 落書きグループ
inline constexpr char kNameGraffitoGroup[] = "\x97\x8E\x8F\x91\x82\xAB\x83O\x83\x8B\x81[\x83v";
// バスタブの水
inline constexpr char kNameBathWater[] = "\x83o\x83X\x83^\x83u\x82\xCC\x90\x85";
// 太陽モデル
inline constexpr char kNameSunModel[] = "\x91\xBE\x97z\x83\x82\x83" "f\x83\x8B";
// 夕日モデル
inline constexpr char kNameSunsetModel[] = "\x97[\x93\xFA\x83\x82\x83" "f\x83\x8B";
// 空グループ
inline constexpr char kNameSkyGroup[] = "\x8B\xF3\x83O\x83\x8B\x81[\x83v";
// マップグループ
inline constexpr char kNameMapGroup[] = "\x83}\x83" "b\x83v\x83O\x83\x8B\x81[\x83v";
// 鏡表示モデル管理
inline constexpr char kNameMirrorModels[] = "\x8B\xBE\x95\x5C\x8E\xA6\x83\x82\x83" "f\x83\x8B\x8A\xC7\x97\x9D";
// DrawBuf Map 半透明優先 (opa)
inline constexpr char kNameDrawBufMapPrioOpa[] = "DrawBuf Map \x94\xBC\x93\xA7\x96\xBE\x97" "D\x90\xE6 (opa)";
// DrawBuf Map 半透明優先 (xlu)
inline constexpr char kNameDrawBufMapPrioXlu[] = "DrawBuf Map \x94\xBC\x93\xA7\x96\xBE\x97" "D\x90\xE6 (xlu)";
// マップ
inline constexpr char kNameMap[] = "\x83}\x83" "b\x83v";
// DrawBuf Map 半透明優先2 (opa)
inline constexpr char kNameDrawBufMapPrio2Opa[] = "DrawBuf Map \x94\xBC\x93\xA7\x96\xBE\x97" "D\x90\xE6" "2 (opa)";
// DrawBuf Map 半透明優先2 (xlu)
inline constexpr char kNameDrawBufMapPrio2Xlu[] = "DrawBuf Map \x94\xBC\x93\xA7\x96\xBE\x97" "D\x90\xE6" "2 (xlu)";
// ライトマネージャー
inline constexpr char kNameLightManager[] = "\x83\x89\x83" "C\x83g\x83}\x83l\x81[\x83W\x83\x83\x81[";
// マネージャーグループ
inline constexpr char kNameManagerGroup[] = "\x83}\x83l\x81[\x83W\x83\x83\x81[\x83O\x83\x8B\x81[\x83v";
// コンダクター
inline constexpr char kNameConductor[] = "\x83R\x83\x93\x83_\x83N\x83^\x81[";
// 水マネージャ
inline constexpr char kNameWaterManager[] = "\x90\x85\x83}\x83l\x81[\x83W\x83\x83";
// 水飛沫マネージャ
inline constexpr char kNameSplashManager[] = "\x90\x85\x94\xF2\x96\x97\x83}\x83l\x81[\x83W\x83\x83";
// クエッションマネージャ
inline constexpr char kNameQuestionManager[] = "\x83N\x83G\x83" "b\x83V\x83\x87\x83\x93\x83}\x83l\x81[\x83W\x83\x83";
// インダイレクトシーン
inline constexpr char kNameIndirectScene[] = "\x83" "C\x83\x93\x83_\x83" "C\x83\x8C\x83N\x83g\x83V\x81[\x83\x93";
// プレーヤーグループ
inline constexpr char kNamePlayerGroup[] = "\x83v\x83\x8C\x81[\x83\x84\x81[\x83O\x83\x8B\x81[\x83v";
// イベント（地形沈む）
inline constexpr char kNameSinkEvent[] = "\x83" "C\x83x\x83\x93\x83g\x81i\x92n\x8C`\x92\xBE\x82\xDE\x81j";
// イベント（地形沈む再汚染）
inline constexpr char kNameSinkEventRegoop[] = "\x83" "C\x83x\x83\x93\x83g\x81i\x92n\x8C`\x92\xBE\x82\xDE\x8D\xC4\x89\x98\x90\xF5\x81j";
// イベント（地形沈むvaru）
inline constexpr char kNameSinkEventVaru[] = "\x83" "C\x83x\x83\x93\x83g\x81i\x92n\x8C`\x92\xBE\x82\xDEvaru\x81j";
// ルヴィオセット位置
inline constexpr char kNameStartMarkers[] = "\x83\x8B\x83\x94\x83" "B\x83I\x83Z\x83" "b\x83g\x88\xCA\x92u";
// 活動オブジェクト基底型
inline constexpr char kDefaultLiveActor[] = "\x8A\x88\x93\xAE\x83I\x83u\x83W\x83" "F\x83N\x83g\x8A\xEE\x92\xEA\x8C^";
// ライブアクターマネージャ
inline constexpr char kDefaultLiveManager[] = "\x83\x89\x83" "C\x83u\x83" "A\x83N\x83^\x81[\x83}\x83l\x81[\x83W\x83\x83";
// バルーンヘルプ
inline constexpr char kDefaultBalloonHelp[] = "\x83o\x83\x8B\x81[\x83\x93\x83w\x83\x8B\x83v";
// スイッチバルーンヘルプ
inline constexpr char kDefaultSwitchHelp[] = "\x83X\x83" "C\x83" "b\x83`\x83o\x83\x8B\x81[\x83\x93\x83w\x83\x8B\x83v";
// カメラキューブテーブル
inline constexpr char kCubeTableCamera[] = "\x83J\x83\x81\x83\x89\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 鏡キューブテーブル
inline constexpr char kCubeTableMirror[] = "\x8B\xBE\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// ワイヤーキューブテーブル
inline constexpr char kCubeTableWire[] = "\x83\x8F\x83" "C\x83\x84\x81[\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 流れキューブテーブル
inline constexpr char kCubeTableStream[] = "\x97\xAC\x82\xEA\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 影キューブテーブル
inline constexpr char kCubeTableShadow[] = "\x89" "e\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// エリアキューブテーブル
inline constexpr char kCubeTableArea[] = "\x83G\x83\x8A\x83" "A\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 高速Ａキューブテーブル
inline constexpr char kCubeTableFastA[] = "\x8D\x82\x91\xAC\x82`\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 高速Ｂキューブテーブル
inline constexpr char kCubeTableFastB[] = "\x8D\x82\x91\xAC\x82" "a\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 高速Ｃキューブテーブル
inline constexpr char kCubeTableFastC[] = "\x8D\x82\x91\xAC\x82" "b\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// サウンド切り替えキューブテーブル
inline constexpr char kCubeTableSoundChange[] = "\x83T\x83" "E\x83\x93\x83h\x90\xD8\x82\xE8\x91\xD6\x82\xA6\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// サウンドエフェクトキューブテーブル
inline constexpr char kCubeTableSoundEffect[] = "\x83T\x83" "E\x83\x93\x83h\x83G\x83t\x83" "F\x83N\x83g\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B";
// 建物沈む（落書き）
inline constexpr char kDefaultSinkInPollution[] = "\x8C\x9A\x95\xA8\x92\xBE\x82\xDE\x81i\x97\x8E\x8F\x91\x82\xAB\x81j";
// 建物沈む（落書き再セット）
inline constexpr char kDefaultSinkInPollutionReset[] = "\x8C\x9A\x95\xA8\x92\xBE\x82\xDE\x81i\x97\x8E\x8F\x91\x82\xAB\x8D\xC4\x83Z\x83" "b\x83g\x81j";
// 建物沈む（影ルヴィオ）
inline constexpr char kDefaultSinkShadowRuvio[] = "\x8C\x9A\x95\xA8\x92\xBE\x82\xDE\x81i\x89" "e\x83\x8B\x83\x94\x83" "B\x83I\x81j";
// ホテル沈む
inline constexpr char kDefaultZezozeSink[] = "\x83z\x83" "e\x83\x8B\x92\xBE\x82\xDE";
// イベント（建物沈むvaru）
inline constexpr char kDefaultSinkRozere[] = "\x83" "C\x83x\x83\x93\x83g\x81i\x8C\x9A\x95\xA8\x92\xBE\x82\xDEvaru\x81j";
// イベント（varuゲート）
inline constexpr char kDefaultRozereGate[] = "\x83" "C\x83x\x83\x93\x83g\x81ivaru\x83Q\x81[\x83g\x81j";
// イベント（リコ、マンマゲート）
inline constexpr char kDefaultRedarGate[] = "\x83" "C\x83x\x83\x93\x83g\x81i\x83\x8A\x83R\x81" "A\x83}\x83\x93\x83}\x83Q\x81[\x83g\x81j";
// 凸凹壁
inline constexpr char kDefaultBumpyWall[] = "\x93\xCA\x89\x9A\x95\xC7";
// イベント（dav壁の岩）
inline constexpr char kDefaultWallRock[] = "\x83" "C\x83x\x83\x93\x83g\x81idav\x95\xC7\x82\xCC\x8A\xE2\x81j";
// 鏡用カメラ
inline constexpr char kDefaultMirrorCamera[] = "\x8B\xBE\x97p\x83J\x83\x81\x83\x89";
